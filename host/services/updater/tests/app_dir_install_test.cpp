// Replacing the application directory: success, the old directory restored
// when the new one cannot be placed, elevation when the directory may not
// be changed, and the fixed helper that pkexec runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "host/services/updater/app_dir.h"
#include "host/services/updater/app_dir_install.h"
#include "host/services/updater/elevate_pkexec.h"
#include "fixtures.h"

using namespace nb::updater;
using namespace nb::test;

namespace {

const std::vector<std::string> kOldTree = {std::string(kAppDirMarker) + "=", "bin/",
                                           "bin/run=old"};

fs::path make_old_app(const fs::path& parent) {
  fs::path app = parent / "app";
  write_file(app / kAppDirMarker, "");
  write_file(app / "bin/run", "old");
  return app;
}

std::string new_archive() {
  return tar_gz({dir("new/"), file("new/" + std::string(kAppDirMarker), ""),
                 file("new/bin/run", "new", 0755)});
}

// Runs `body` as an unprivileged user (forking and dropping root when we are
// root, since root may write anywhere) and returns its exit status.
int run_unprivileged(const std::function<int()>& body) {
  if (::geteuid() != 0) return body();
  pid_t pid = fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(90);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 91;
}

}  // namespace

TEST(AppDirInstall, ReplacesTheDirectory) {
  TempDir parent;
  fs::path app = make_old_app(parent.path);
  auto done = install_app_archive(new_archive(), app, nullptr);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(tree(app), (std::vector<std::string>{std::string(kAppDirMarker) + "=", "bin/",
                                                 "bin/run=new"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(parent.path), fs::directory_iterator{}), 1);
}

TEST(AppDirInstall, BadArchiveChangesNothing) {
  TempDir parent;
  fs::path app = make_old_app(parent.path);
  auto done = install_app_archive(tar_gz({file("new/../evil", "x")}), app, nullptr);
  ASSERT_FALSE(done);
  EXPECT_EQ(tree(app), kOldTree);
  EXPECT_EQ(std::distance(fs::directory_iterator(parent.path), fs::directory_iterator{}), 1);
}

// A failure after the old directory was moved aside puts it back, so the
// player is never left without a program.
TEST(AppDirInstall, FailedPlacementRestoresTheOldDirectory) {
  TempDir parent;
  fs::path app = make_old_app(parent.path);
  PlaceResult result = place_new_app_dir(app, parent.path / "vanished-extraction");
  EXPECT_EQ(result.status, PlaceStatus::failed);
  EXPECT_FALSE(result.error.empty());
  EXPECT_EQ(tree(app), kOldTree);
  EXPECT_EQ(std::distance(fs::directory_iterator(parent.path), fs::directory_iterator{}), 1);
}

// Extraction in the temporary directory and the application directory on
// another file system: the new directory is copied in.
TEST(AppDirInstall, PlacesAcrossFileSystems) {
  TempDir tmp;
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system";
  TempDir other("/dev/shm");
  fs::path app = make_old_app(other.path);
  write_file(tmp.path / "new" / kAppDirMarker, "");
  write_file(tmp.path / "new/bin/run", "new");
  PlaceResult result = place_new_app_dir(app, tmp.path / "new");
  ASSERT_EQ(result.status, PlaceStatus::placed) << result.error;
  EXPECT_EQ(tree(app), (std::vector<std::string>{std::string(kAppDirMarker) + "=", "bin/",
                                                 "bin/run=new"}));
  EXPECT_FALSE(fs::exists(tmp.path / "new"));
  EXPECT_EQ(std::distance(fs::directory_iterator(other.path), fs::directory_iterator{}), 1);
}

TEST(AppDirInstall, ProtectedDirectoryAsksForElevation) {
  TempDir parent;
  fs::permissions(parent.path, fs::perms(0755));
  fs::path app = make_old_app(parent.path);
  fs::permissions(app, fs::perms(0755));
  fs::permissions(app / "bin", fs::perms(0755));
  const std::string archive = new_archive();
  fs::permissions(parent.path, fs::perms(0555));  // the player may not change it

  // Elevation asked with the two directories; its answer decides.
  int asked = run_unprivileged([&] {
    fs::path seen_app, seen_new;
    auto done = install_app_archive(archive, app, [&](const fs::path& a, const fs::path& n) {
      seen_app = a;
      seen_new = n;
      return is_app_dir(n) && read_file(n / "bin/run") == "new";
    });
    return done && seen_app == app ? 0 : 1;
  });
  EXPECT_EQ(asked, 0);

  // pkexec refused or unavailable (no polkit agent here): the fixed text,
  // and the old directory stays as it was.
  int refused = run_unprivileged([&] {
    auto done = install_app_archive(archive, app, make_pkexec_elevator());
    return !done && done.error() == "Failed to move the new app into place" ? 0 : 1;
  });
  EXPECT_EQ(refused, 0);
  fs::permissions(parent.path, fs::perms(0755));
  EXPECT_EQ(tree(app), kOldTree);
  EXPECT_EQ(std::distance(fs::directory_iterator(parent.path), fs::directory_iterator{}), 1);
}

TEST(UpdateHelper, ReplacesOnlyAnApplicationDirectory) {
  TempDir parent;
  fs::path app = make_old_app(parent.path);
  write_file(parent.path / "new" / kAppDirMarker, "");
  write_file(parent.path / "new/bin/run", "new");
  write_file(parent.path / "plain/file", "keep");
  const std::string helper = NB_UPDATE_HELPER;
  auto helper_run = [&](const fs::path& a, const fs::path& n) {
    return std::system(("'" + helper + "' '" + a.string() + "' '" + n.string() + "' 2>/dev/null").c_str());
  };
  EXPECT_NE(helper_run(parent.path / "plain", parent.path / "new"), 0);
  EXPECT_NE(helper_run("relative/app", parent.path / "new"), 0);
  EXPECT_EQ(tree(parent.path / "plain"), std::vector<std::string>{"file=keep"});

  EXPECT_EQ(helper_run(app, parent.path / "new"), 0);
  EXPECT_EQ(tree(app), (std::vector<std::string>{std::string(kAppDirMarker) + "=", "bin/",
                                                 "bin/run=new"}));
  EXPECT_FALSE(fs::exists(parent.path / "new"));
}
