#include "host/operations/permission_set.h"
