// The data behind the permission set: the permitted operations by group.
#pragma once

#include <vector>

#include "host/operations/permission_set.h"

namespace nb {

std::vector<PermissionGroup> permitted_groups();

}  // namespace nb
