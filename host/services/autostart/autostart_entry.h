// Launch at login through an XDG autostart desktop entry: the entry's text,
// its place ("<config home>/autostart/<identifier>.desktop") and the enable,
// disable and is-enabled rules. Enabled means the file exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/base/outcome.h"

namespace nb {

// One Exec argument, quoted and escaped so that a desktop-entry reader gets
// `argument` back exactly (blanks, quotes, "%", "&", "$", backslashes...).
std::string quote_exec_argument(std::string_view argument);

std::string autostart_entry_text(std::string_view name, std::string_view program_path);

class AutostartEntry {
 public:
  // `config_home` is the user's configuration folder; nothing when unknown.
  AutostartEntry(std::optional<std::string> config_home, std::string identifier,
                 std::string name);

  std::optional<std::string> file_path() const;

  Outcome<Done> enable(const std::string& program_path) const;
  Outcome<Done> disable() const;
  bool is_enabled() const;

 private:
  std::optional<std::string> config_home_;
  std::string identifier_;
  std::string name_;
};

}  // namespace nb
