#include "host/services/process/restart.h"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "host/services/updater/app_dir.h"

namespace nb {

std::filesystem::path restart_target(const std::filesystem::path& executable) {
  auto app_dir = updater::app_dir_of(executable);
  if (app_dir) return *app_dir / executable.filename();
  return executable;
}

void exec_restart(const std::filesystem::path& program) {
  // Descriptors opened without close-on-exec (a listening socket, a lock)
  // must not reach the new copy.
  ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  ::execv(path.c_str(), argv);
}

}  // namespace nb
