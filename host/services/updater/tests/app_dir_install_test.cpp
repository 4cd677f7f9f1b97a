// Replacing the application directory: success, the old directory restored
// when the new one cannot be placed, elevation when the directory may not
// be changed, and the real helper that pkexec runs (run directly here, as
// root) against a table of hostile requests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

#include "host/services/updater/app_dir.h"
#include "host/services/updater/app_dir_install.h"
#include "host/services/updater/elevate_pkexec.h"
#include "fixtures.h"

using namespace nb;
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
  auto done = install_app_archive(new_archive(), "", app, nullptr);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(tree(app), (std::vector<std::string>{std::string(kAppDirMarker) + "=", "bin/",
                                                 "bin/run=new"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(parent.path), fs::directory_iterator{}), 1);
}

TEST(AppDirInstall, BadArchiveChangesNothing) {
  TempDir parent;
  fs::path app = make_old_app(parent.path);
  auto done = install_app_archive(tar_gz({file("new/../evil", "x")}), "", app, nullptr);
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

  // Elevation is handed the release itself, not a tree; its answer decides.
  int asked = run_unprivileged([&] {
    fs::path seen_app;
    bool same_release = false;
    auto done = install_app_archive(
        archive, "c2ln", app, [&](const fs::path& a, std::string_view ar, std::string_view sig) {
          seen_app = a;
          same_release = ar == archive && sig == "c2ln";
          return true;
        });
    return done && seen_app == app && same_release ? 0 : 1;
  });
  EXPECT_EQ(asked, 0);

  // pkexec refused or unavailable (no polkit agent here): the fixed text,
  // and the old directory stays as it was.
  int refused = run_unprivileged([&] {
    auto done = install_app_archive(archive, "c2ln", app, make_pkexec_elevator());
    return !done && done.error() == "Failed to move the new app into place" ? 0 : 1;
  });
  EXPECT_EQ(refused, 0);
  fs::permissions(parent.path, fs::perms(0755));
  EXPECT_EQ(tree(app), kOldTree);
  EXPECT_EQ(std::distance(fs::directory_iterator(parent.path), fs::directory_iterator{}), 1);
}

namespace {

struct Snapshot {
  std::string path;
  fs::file_type type;
  std::uintmax_t size;
  unsigned mode;
  uid_t uid;
  gid_t gid;
  bool operator==(const Snapshot&) const = default;
};

// Every entry under `root` with its kind, size, mode and owner.
std::vector<Snapshot> snapshot(const fs::path& root) {
  std::vector<Snapshot> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st;
    ::lstat(e.path().c_str(), &st);
    out.push_back({e.path().lexically_relative(root).string(), e.symlink_status().type(),
                   S_ISREG(st.st_mode) ? std::uintmax_t(st.st_size) : 0, st.st_mode & 07777u,
                   st.st_uid, st.st_gid});
  }
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.path < b.path; });
  return out;
}

std::size_t entries_in(const fs::path& dir) {
  return std::distance(fs::directory_iterator(dir), fs::directory_iterator{});
}

// A release with modes a root install must not keep: setuid and setgid
// bits, a private folder, a group-writable file.
std::string release_archive() {
  return tar_gz({{"r/", AE_IFDIR, "", "", 0700}, file("r/" + std::string(kAppDirMarker), ""),
                 file("r/nebulark-companion", "#!/bin/sh\n", 04755),
                 file("r/nebulark-update-helper", "helper", 02755),
                 {"r/private/", AE_IFDIR, "", "", 0700}, file("r/private/notes", "n", 0664),
                 link_entry("r/run", "nebulark-companion")});
}

class UpdateHelper : public ::testing::Test {
 protected:
  UpdateHelper()
      : key(keys.path, fs::path(NB_TEST_SIGNING_KEY) / "minisign.pub",
            fs::path(NB_TEST_SIGNING_KEY) / "minisign.key") {
    app = parent.path / "app";
    write_file(app / kAppDirMarker, "");
    write_file(app / "bin/run", "old");
    fs::copy_file(NB_UPDATE_HELPER, app / kUpdateHelperName);
    fs::permissions(app / kUpdateHelperName, fs::perms(0755));
    other = parent.path / "other";
    write_file(other / kAppDirMarker, "");
    write_file(other / "bin/run", "other");
  }

  // Runs the helper of `app` on the given target and files; its exit status.
  int run_helper(const fs::path& target, const fs::path& archive, const fs::path& signature) {
    std::string command = "'" + (app / kUpdateHelperName).string() + "' '" + target.string() +
                          "' '" + archive.string() + "' '" + signature.string() + "' 2>/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir parent, keys, inputs;
  MinisignKey key;
  fs::path app, other;
};

}  // namespace

TEST_F(UpdateHelper, InstallsItsOwnVerifiedCopyOwnedByRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "the helper installs as root";
  const std::string archive = release_archive();
  // The program's side: the archive and signature handed over as files.
  Elevate elevate = make_helper_elevator({});
  ASSERT_TRUE(elevate(app, archive, key.sign(archive)));

  EXPECT_EQ(tree(app), (std::vector<std::string>{
                           std::string(kAppDirMarker) + "=", "nebulark-companion=#!/bin/sh\n",
                           "nebulark-update-helper=helper", "private/", "private/notes=n",
                           "run ->nebulark-companion"}));
  struct stat st;
  ASSERT_EQ(::stat(app.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  for (const auto& e : snapshot(app)) {
    SCOPED_TRACE(e.path);
    EXPECT_EQ(e.uid, 0u);
    EXPECT_EQ(e.gid, 0u);
    if (e.type == fs::file_type::symlink) continue;
    bool executable = e.type == fs::file_type::directory ||
                      (e.path != "private/notes" && e.path != kAppDirMarker);
    EXPECT_EQ(e.mode, executable ? 0755u : 0644u);
  }
  EXPECT_EQ(entries_in(parent.path), 2u);  // app and other: no staging or backup left
}

TEST_F(UpdateHelper, RefusesHostileRequests) {
  if (::geteuid() != 0) GTEST_SKIP() << "the helper installs as root";
  const std::string archive = release_archive();
  std::string tampered = archive;
  tampered[tampered.size() / 2] ^= 0x01;
  const std::string hostile = tar_gz({dir("r/"), file("r/../escaped", "x")});
  TempDir other_keys;
  MinisignKey other_key(other_keys.path);

  struct Case {
    std::string name;
    fs::path target;         // empty: the helper's own directory
    std::string archive;     // written to the archive file
    std::string signature;   // written to the signature file
    bool remove_marker = false;
    bool archive_is_a_tree = false;
  } cases[] = {
      {"another application directory", other, archive, key.sign(archive)},
      {"own directory without the marker", {}, archive, key.sign(archive), true},
      {"another key", {}, archive, other_key.sign(archive)},
      // The program verified the release, then someone changed the file
      // before the helper read it: the helper's own check catches it.
      {"archive changed after signing", {}, tampered, key.sign(archive)},
      {"hostile archive, signed", {}, hostile, key.sign(hostile)},
      {"signed as the installed version", {}, archive,
       key.sign(archive, false, release_comment("0.2.0"))},
      {"signed as an older version", {}, archive, key.sign(archive, false, release_comment("0.1.0"))},
      {"signed for another platform", {}, archive,
       key.sign(archive, false, release_comment("0.3.0", "linux-aarch64"))},
      {"a prepared tree instead of an archive", {}, archive, key.sign(archive), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.remove_marker) fs::remove(app / kAppDirMarker);
    const auto app_before = snapshot(app), other_before = snapshot(other);
    fs::path archive_file = inputs.path / "release.tar.gz", signature_file = inputs.path / "sig";
    fs::remove_all(archive_file);
    if (c.archive_is_a_tree) write_file(archive_file / kAppDirMarker, "");
    else write_file(archive_file, c.archive);
    write_file(signature_file, c.signature);

    EXPECT_EQ(run_helper(c.target.empty() ? app : c.target, archive_file, signature_file), 1);
    EXPECT_EQ(snapshot(app), app_before);
    EXPECT_EQ(snapshot(other), other_before);
    EXPECT_EQ(entries_in(parent.path), 2u);
    if (c.remove_marker) write_file(app / kAppDirMarker, "");
  }
}
