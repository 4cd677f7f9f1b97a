// What the page can call: every operation the program has, who may call it,
// and its handler. The names and callers come from operations.json (the page's
// TypeScript reads the same file); the services and the program's rooms add
// the handlers. Portable.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/operations/permission_set.h"
#include "host/shell/operation.h"

namespace nb {

// Who may call an operation.
enum class Caller {
  kEveryPage,      // one of the program's own commands: every page of the program
  kPermissionSet,  // only a caller an entry of the permission set permits
};

struct OperationSpec {
  std::string_view name;
  Caller caller;
};

// The program's operations as operations.json lists them (generated at build time).
std::span<const OperationSpec> program_operations();

class OperationTable final : public OperationRegistry {
 public:
  // `permissions` must outlive the table.
  explicit OperationTable(const PermissionSet& permissions,
                          std::span<const OperationSpec> operations = program_operations());

  // Throws std::logic_error for a name the table does not list, or one that
  // already has its handler: the list and the handlers must not drift apart.
  void add(std::string name, OperationHandler handler) override;

  // The handler of `name` when the page at `page_url` in the window
  // `window_label` may call it; null when the table has no such operation, no
  // handler for it, or the operation's permission does not cover the caller.
  const OperationHandler* callable(std::string_view name, std::string_view window_label,
                                   std::string_view page_url) const;

  // The handler of `name` for the host's own use; null when there is none.
  const OperationHandler* handler(std::string_view name) const;

  // Listed operations that nothing has given a handler.
  std::vector<std::string_view> without_handler() const;

  const PermissionSet& permissions() const { return permissions_; }

 private:
  struct Entry {
    Caller caller;
    OperationHandler handler;
  };

  const PermissionSet& permissions_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace nb
