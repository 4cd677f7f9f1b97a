#include "host/services/updater/elevate_pkexec.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

#include "host/services/updater/app_dir.h"

extern char** environ;

namespace nb::updater {

Elevate make_pkexec_elevator(std::filesystem::path pkexec) {
  return [pkexec = std::move(pkexec)](const std::filesystem::path& app_dir,
                                      const std::filesystem::path& new_dir) {
    std::string program = pkexec.string();
    std::string helper = (app_dir / kUpdateHelperName).string();
    std::string from = app_dir.string(), to = new_dir.string();
    // No shell: each path is one argument, whatever characters it holds.
    char* argv[] = {program.data(), helper.data(), from.data(), to.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
}

}  // namespace nb::updater
