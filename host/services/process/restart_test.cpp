// Restarting into the application directory's executable.
#include "host/services/process/restart.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/services/updater/app_dir.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "nb-restart-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(Restart, TargetIsTheExecutableOfTheApplicationDirectory) {
  TempDir dir;
  fs::path exe = dir.path / "nebulark-companion";
  EXPECT_EQ(nb::restart_target(exe), exe);  // no marker: the executable itself
  std::ofstream(dir.path / nb::updater::kAppDirMarker).put('\n');
  EXPECT_EQ(nb::restart_target(exe), dir.path / "nebulark-companion");
}

// The new copy runs in place of this process and inherits no descriptor of
// the old one (such as its single-instance socket).
TEST(Restart, ReplacesTheProcessWithoutLeakingDescriptors) {
  TempDir dir;
  std::ofstream(dir.path / nb::updater::kAppDirMarker).put('\n');
  fs::path out = dir.path / "out";
  fs::path exe = dir.path / "nebulark-companion";
  {
    std::ofstream script(exe);
    script << "#!/bin/sh\n"
           << "if [ -e /proc/$$/fd/42 ]; then r=leaked; else r=clean; fi\n"
           << "echo \"started $r\" > '" << out.string() << "'\n";
  }
  fs::permissions(exe, fs::perms::owner_all);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = ::open("/dev/null", O_RDONLY);  // not close-on-exec
    ::dup2(fd, 42);
    nb::exec_restart(nb::restart_target(exe));
    _exit(99);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(out), "started clean\n");
}

// The new copy gets this process's environment less the names given; this
// process's own environment is never changed for it (other threads may be
// reading it), not even when the start fails.
TEST(Restart, TheNewCopyGetsAnEnvironmentOfItsOwn) {
  TempDir dir;
  fs::path out = dir.path / "out";
  fs::path exe = dir.path / "nebulark-companion";
  {
    std::ofstream script(exe);
    script << "#!/bin/sh\n"
           << "echo \"kept=$NB_RESTART_KEPT dropped=${NB_RESTART_DROPPED-unset}\" > '" << out.string() << "'\n";
  }
  fs::permissions(exe, fs::perms::owner_all);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("NB_RESTART_KEPT", "1", 1);
    ::setenv("NB_RESTART_DROPPED", "1", 1);
    nb::exec_restart(dir.path / "missing", {"NB_RESTART_DROPPED"});
    if (!::getenv("NB_RESTART_DROPPED")) _exit(3);
    nb::exec_restart(exe, {"NB_RESTART_DROPPED"});
    _exit(99);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "a failed start changed this process's environment";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(out), "kept=1 dropped=unset\n");
}

// What cannot start is refused before the running copy lets go of anything.
TEST(Restart, ProblemsAreFoundBeforeLeaving) {
  TempDir dir;
  auto make = [&](const std::string& name, const std::string& content, fs::perms perms) {
    fs::path p = dir.path / name;
    std::ofstream(p) << content;
    fs::permissions(p, perms);
    return p;
  };
  fs::create_directory(dir.path / "folder");
  struct Case {
    fs::path program;
    std::string problem;  // the end of the text; empty: startable
  } cases[] = {
      {make("script", "#!/bin/sh\n", fs::perms::owner_all), ""},
      {"/proc/self/exe", ""},
      {dir.path / "missing", "No such file or directory"},
      {dir.path / "folder", "not a regular file"},
      {make("data", "not a program", fs::perms::owner_all), "not a program"},
      {make("empty", "", fs::perms::owner_all), "not a program"},
  };
  for (const auto& c : cases) {
    auto startable = nb::check_startable(c.program);
    if (c.problem.empty()) {
      EXPECT_TRUE(startable) << c.program << ": " << startable.error();
    } else {
      ASSERT_FALSE(startable) << c.program;
      EXPECT_TRUE(startable.error().starts_with("cannot start " + c.program.string() + ": ")) << startable.error();
      EXPECT_TRUE(startable.error().ends_with(c.problem)) << startable.error();
    }
  }
  // Not executable: root may run nothing without an execute bit either.
  fs::path plain = make("plain", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(nb::check_startable(plain));
}
