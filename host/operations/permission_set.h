// What the page may call: the permitted service operations with their window
// and origin scopes, and the URL allow-lists of the HTTP and opener operations.
#pragma once

#include <string>
#include <vector>

namespace nb {

struct PermissionSet {
  // filled in by the operations module
  std::vector<std::string> operations;
  std::vector<std::string> http_allow;
  std::vector<std::string> opener_allow;
};

}  // namespace nb
