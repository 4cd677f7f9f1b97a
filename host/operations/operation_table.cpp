/*
 * Maps each listed name to its caller rule and a handler that starts empty and is set once by
 * add(). The lookups treat an entry without a handler like an unknown name. Entries are never
 * erased, so the pointers they return stay valid as long as the table.
 */
#include "host/operations/operation_table.h"

#include <stdexcept>

namespace nb {

OperationTable::OperationTable(const PermissionSet& permissions,
                               std::span<const OperationSpec> operations)
    : permissions_(permissions) {
  for (const OperationSpec& op : operations) entries_[std::string(op.name)] = Entry{op.caller, {}};
}

void OperationTable::add(std::string name, OperationHandler handler) {
  auto it = entries_.find(name);
  if (it == entries_.end())
    throw std::logic_error("operation " + name + " is not in the operation table");
  if (it->second.handler) throw std::logic_error("operation " + name + " has two handlers");
  it->second.handler = std::move(handler);
}

const OperationHandler* OperationTable::callable(std::string_view name,
                                                 std::string_view window_label,
                                                 std::string_view page_url) const {
  auto it = entries_.find(name);
  if (it == entries_.end() || !it->second.handler) return nullptr;
  // Operations marked kEveryPage skip this check, so window and page do not matter for them.
  if (it->second.caller == Caller::kPermissionSet &&
      !permissions_.permits(name, window_label, page_url))
    return nullptr;
  return &it->second.handler;
}

const OperationHandler* OperationTable::handler(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() || !it->second.handler ? nullptr : &it->second.handler;
}

std::vector<std::string_view> OperationTable::without_handler() const {
  std::vector<std::string_view> names;
  // The names come out in sorted order and are views of the map's keys, so they must not outlive
  // the table.
  for (const auto& [name, entry] : entries_)
    if (!entry.handler) names.push_back(name);
  return names;
}

}  // namespace nb
