// Placeholder: the GTK application core is being built.
#include "host/shell/app.h"
