/*
 * Builds the text of a login entry and puts it on disk or takes it away. The object holds only
 * strings and keeps no enabled flag: each question goes back to the file system, so changes made
 * by other programs count at once. Enabling checks the program path, creates the folder, then
 * hands the text to the atomic file writer; disabling starts from the same existence test that
 * tells whether the entry is enabled.
 */
#include "host/services/autostart/autostart_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/base/user_files.h"

namespace nb {
namespace {

const char kNoHome[] = "could not determine the home directory";

// Escapes of the desktop entry "string" value type, applied over the Exec
// quoting: a literal backslash inside a quoted argument becomes four.
std::string escape_string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string quote_exec_argument(std::string_view argument) {
  // Always quoted: inside double quotes only ", `, $ and \ need a backslash;
  // "%" starts a field code everywhere and is doubled.
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string autostart_entry_text(std::string_view name, std::string_view program_path) {
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=" + escape_string_value(name) + "\n";
  // Quoting must come first, as a reader undoes the string escapes before the quotes. The path
  // /a$b is quoted to "/a\$b" and then written as "/a\\$b".
  text += "Exec=" + escape_string_value(quote_exec_argument(program_path)) + "\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

AutostartEntry::AutostartEntry(std::optional<std::string> config_home, std::string identifier,
                               std::string name)
    : config_home_(std::move(config_home)),
      identifier_(std::move(identifier)),
      name_(std::move(name)) {}

std::optional<std::string> AutostartEntry::file_path() const {
  if (!config_home_) return std::nullopt;
  return *config_home_ + "/autostart/" + identifier_ + ".desktop";
}

Outcome<Done> AutostartEntry::enable(const std::string& program_path) const {
  struct stat st {};
  // Tested before the absolute check, so an empty path is reported as not existing, and a relative
  // one gets the second message only if it exists.
  if (stat(program_path.c_str(), &st) != 0) return Failure{"app path doesn't exist: " + program_path};
  if (program_path.empty() || program_path[0] != '/')
    return Failure{"app path is not absolute: " + program_path};
  if (!config_home_) return Failure{std::string(kNoHome)};
  if (auto made = make_directories(*config_home_ + "/autostart"); !made) return made;
  return write_file_atomically(*file_path(), autostart_entry_text(name_, program_path));
}

Outcome<Done> AutostartEntry::disable() const {
  // Covers an unknown home too, so file_path() below holds a value. ENOENT is let through because
  // the file may vanish between this test and unlink.
  if (!is_enabled()) return Done{};
  if (unlink(file_path()->c_str()) != 0 && errno != ENOENT) return Failure{std::strerror(errno)};
  return Done{};
}

bool AutostartEntry::is_enabled() const {
  auto path = file_path();
  struct stat st {};
  return path && stat(path->c_str(), &st) == 0;
}

}  // namespace nb
