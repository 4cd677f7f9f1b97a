#include "host/base/user_files.h"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace nb {
namespace {

std::optional<std::string> home_directory() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return std::string(found->pw_dir);
  return std::nullopt;
}

// Takes the error.
Failure error_text(GError* error) {
  Failure failure{error->message};
  g_error_free(error);
  return failure;
}

// Not GLib's user folders: GLib reads the environment once per process,
// and callers rely on a relative XDG_*_HOME or HOME being ignored and on
// nothing at all when no home can be found.
std::optional<std::string> user_folder(const char* variable, const char* below_home) {
  // Relative values are invalid and must be ignored.
  if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') return std::string(xdg);
  auto home = home_directory();
  if (!home) return std::nullopt;
  return *home + below_home;
}

}  // namespace

std::optional<std::string> user_config_home() { return user_folder("XDG_CONFIG_HOME", "/.config"); }

std::optional<std::string> user_cache_home() { return user_folder("XDG_CACHE_HOME", "/.cache"); }

Outcome<Done> make_directories(const std::string& path) {
  if (path.empty()) return Failure{"empty path"};
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return Failure{g_strerror(errno)};
  return Done{};
}

Outcome<Done> write_file_atomically(const std::string& path, std::string_view content, int mode) {
  GError* error = nullptr;
  if (g_file_set_contents_full(path.c_str(), content.data(), static_cast<gssize>(content.size()),
                               GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT |
                                                     G_FILE_SET_CONTENTS_DURABLE),
                               mode, &error))
    return Done{};
  return error_text(error);
}

Outcome<std::string> read_whole_file(const std::string& path) {
  gchar* data = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &data, &size, &error)) return error_text(error);
  std::string text(data, size);
  g_free(data);
  return text;
}

}  // namespace nb
