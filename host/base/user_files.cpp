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

}  // namespace

// Not g_get_user_config_dir(): GLib reads the environment once per process,
// and callers rely on a relative XDG_CONFIG_HOME being ignored and on
// nothing at all when no home can be found.
std::optional<std::string> user_config_home() {
  // Relative values are invalid and must be ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return std::string(xdg);
  auto home = home_directory();
  if (!home) return std::nullopt;
  return *home + "/.config";
}

std::optional<std::string> make_directories(const std::string& path) {
  if (path.empty()) return std::string("empty path");
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return std::string(g_strerror(errno));
  return std::nullopt;
}

std::optional<std::string> write_file_atomically(const std::string& path, std::string_view content,
                                                 int mode) {
  GError* error = nullptr;
  if (g_file_set_contents_full(path.c_str(), content.data(), static_cast<gssize>(content.size()),
                               GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT |
                                                     G_FILE_SET_CONTENTS_DURABLE),
                               mode, &error))
    return std::nullopt;
  std::string text = error->message;
  g_error_free(error);
  return text;
}

std::optional<std::string> read_whole_file(const std::string& path) {
  gchar* data = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(path.c_str(), &data, &size, nullptr)) return std::nullopt;
  std::string text(data, size);
  g_free(data);
  return text;
}

}  // namespace nb
