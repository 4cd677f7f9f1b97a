/*
 * Picks the program to start, checks that it can be started and replaces the running process with
 * it. Callers keep that order: check_startable changes nothing, so a refusal leaves the running
 * copy intact, while exec_restart comes back only on failure. Both report a problem as a text that
 * begins with "cannot start" and the path.
 */
#include "host/services/process/restart.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "host/services/updater/app_dir.h"

namespace nb {

std::filesystem::path restart_target(const std::filesystem::path& executable) {
  auto app_dir = updater::app_dir_of(executable);
  if (app_dir) return *app_dir / executable.filename();
  return executable;
}

namespace {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

Outcome<Done> check_startable(const std::filesystem::path& program) {
  const std::string prefix = "cannot start " + program.string() + ": ";
  int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure{prefix + errno_text(errno)};
  struct stat st;
  // Zero-filled, so a file of two or three bytes is compared against defined bytes: one holding
  // just "#!" passes, while a single byte is refused by the length test.
  char magic[4] = {};
  std::string problem;
  if (::fstat(fd, &st) != 0) problem = errno_text(errno);
  else if (!S_ISREG(st.st_mode)) problem = "not a regular file";
  else if (::faccessat(AT_FDCWD, program.c_str(), X_OK, AT_EACCESS) != 0)
    problem = errno_text(errno);
  else if (::read(fd, magic, sizeof magic) < 2 ||
           (std::memcmp(magic, "\x7f" "ELF", 4) != 0 && std::memcmp(magic, "#!", 2) != 0))
    problem = "not a program";
  ::close(fd);
  if (!problem.empty()) return Failure{prefix + problem};
  return Done{};
}

// Descriptors from 3 up are marked close-on-exec rather than closed here, so they go away only
// when execve succeeds; 0, 1 and 2 pass to the new program.
Failure exec_restart(const std::filesystem::path& program,
                     const std::vector<std::string>& not_inherited) {
  gchar** environment = g_get_environ();
  for (const std::string& name : not_inherited)
    environment = g_environ_unsetenv(environment, name.c_str());
  // Descriptors opened without close-on-exec (a listening socket, a lock)
  // must not reach the new copy.
  ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  ::execve(path.c_str(), argv, environment);
  // Saved before g_strfreev, which may change errno.
  const int err = errno;
  g_strfreev(environment);
  return Failure{"cannot start " + path + ": " + errno_text(err)};
}

}  // namespace nb
