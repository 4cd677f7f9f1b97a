// The data behind the permission set: permitted operations by group, and the
// known service operations that stay refused.
#pragma once

#include <string_view>
#include <vector>

#include "host/operations/permission_set.h"

namespace nb {

std::vector<PermissionGroup> permitted_groups();
const std::vector<std::string_view>& refused_service_operations();

}  // namespace nb
