#include "host/services/updater/elevate_pkexec.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "host/services/updater/app_dir.h"
#include "host/services/updater/root_owned_path.h"

extern char** environ;

namespace nb::updater {
namespace {

namespace fs = std::filesystem;

bool write_private_file(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

// Runs argv with standard output and error discarded (the program keeps no
// log; pkexec's own prompt goes to the terminal, not to these). True when it
// exits with status 0.
bool run_quietly(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

Elevate make_helper_elevator(std::vector<std::string> launcher) {
  return [launcher = std::move(launcher)](const fs::path& app_dir, std::string_view archive,
                                          std::string_view signature) {
    // Root runs what is at this path: only when nobody else could have put
    // it there or changed a folder on the way is it the helper we shipped.
    const fs::path helper = app_dir / kUpdateHelperName;
    if (!check_root_owned_path(helper)) return false;
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    std::string pattern = ((ec ? fs::path("/tmp") : tmp) / "nebulark-release-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return false;
    const fs::path dir = pattern;
    bool ok = write_private_file(dir / "release.tar.gz", archive) &&
              write_private_file(dir / "release.tar.gz.sig", signature);
    if (ok) {
      // No shell: each path is one argument, whatever characters it holds.
      std::vector<std::string> args = launcher;
      args.push_back(helper.string());
      args.push_back(app_dir.string());
      args.push_back((dir / "release.tar.gz").string());
      args.push_back((dir / "release.tar.gz.sig").string());
      ok = run_quietly(std::move(args));
    }
    fs::remove_all(dir, ec);
    return ok;
  };
}

Elevate make_pkexec_elevator() { return make_helper_elevator({"/usr/bin/pkexec"}); }

}  // namespace nb::updater
