// Test helper: collects the handlers a service or room registers, by name, so
// a test can call an operation directly the way the bridge does once the
// caller has been let through.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "host/shell/operation.h"

namespace nb::test {

class RegisteredOperations final : public OperationRegistry {
 public:
  void add(std::string name, OperationHandler handler) override {
    handlers_[std::move(name)] = std::move(handler);
  }

  // Null when nothing registered `name`.
  const OperationHandler* find(std::string_view name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, OperationHandler, std::less<>> handlers_;
};

}  // namespace nb::test
