// The operations registered by the services and the program's commands, by
// name. The call bridge looks calls up here after its permission check.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "host/shell/operation.h"

namespace nb {

class OperationTable final : public OperationRegistry {
 public:
  struct Entry {
    OperationHandler handler;
    bool is_command = false;  // one of the program's own commands
  };

  void add_service_operation(std::string name, OperationHandler handler) override {
    entries_[std::move(name)] = Entry{std::move(handler), false};
  }
  void add_command(std::string name, OperationHandler handler) override {
    entries_[std::move(name)] = Entry{std::move(handler), true};
  }

  const Entry* find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace nb
