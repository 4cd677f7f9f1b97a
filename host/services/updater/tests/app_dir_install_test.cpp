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

const std::vector<std::string> kNewTree = {std::string(kAppDirMarker) + "=", "bin/",
                                           "bin/run=new"};

// Stopped at any step, as by a power cut, the directory is the old version
// or the new one, whole, and the other is still beside it until the swap
// is on disk.
TEST(AppDirInstall, StoppedAtAnyStepLeavesOneWholeVersion) {
  struct Case {
    InstallStep stop;
    bool new_in_place;
  } cases[] = {{InstallStep::extracted, false},
               {InstallStep::flushed, false},
               {InstallStep::swapped, true},
               {InstallStep::parent_flushed, true}};
  for (ExtractModes modes : {ExtractModes::as_archived, ExtractModes::root_owned}) {
    if (modes == ExtractModes::root_owned && ::geteuid() != 0) continue;
    for (const auto& c : cases) {
      SCOPED_TRACE(static_cast<int>(c.stop));
      TempDir parent;
      fs::path app = make_old_app(parent.path);
      std::vector<std::string> seen_at_stop;
      InstallHooks hooks{[&](InstallStep s) {
        seen_at_stop = tree(app);
        return s != c.stop;
      }};
      PlaceResult result = install_beside(new_archive(), app, modes, hooks);
      EXPECT_EQ(result.status, PlaceStatus::failed);
      EXPECT_EQ(tree(app), c.new_in_place ? kNewTree : kOldTree);
      EXPECT_EQ(seen_at_stop, tree(app));
      // The other version is whole beside it (the folder a restart would clean).
      std::vector<std::vector<std::string>> beside;
      for (auto& e : fs::directory_iterator(parent.path))
        if (e.path() != app) beside.push_back(tree(e.path()));
      ASSERT_EQ(beside.size(), 1u);
      EXPECT_EQ(beside[0], c.new_in_place ? kOldTree : kNewTree);
    }
  }
}

// Where the file system has no exchanging rename, two renames do the swap.
TEST(AppDirInstall, SwapsWithTwoRenamesWhereNoExchange) {
  TempDir parent;
  fs::path app = make_old_app(parent.path);
  InstallHooks hooks;
  hooks.refuse_exchange = true;
  PlaceResult result = install_beside(new_archive(), app, ExtractModes::as_archived, hooks);
  ASSERT_EQ(result.status, PlaceStatus::placed) << result.error;
  EXPECT_EQ(tree(app), kNewTree);
  EXPECT_EQ(std::distance(fs::directory_iterator(parent.path), fs::directory_iterator{}), 1);
}

// Root's install works on folder handles: a folder swapped for a link to
// someone else's tree between two steps is never followed.
TEST(AppDirInstall, RootInstallNeverFollowsASwappedFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "the root install";
  struct Case {
    std::string name;
    InstallStep at;
    bool expect_installed;
  } cases[] = {
      // The freshly written tree: not flushed, not swapped in.
      {"new tree swapped after unpacking", InstallStep::extracted, false},
      {"new tree swapped after flushing", InstallStep::flushed, false},
      // The old copy beside the target: the link goes, not what it points to.
      {"old copy swapped before it is removed", InstallStep::parent_flushed, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir parent, elsewhere;
    fs::path app = make_old_app(parent.path);
    fs::path victim = elsewhere.path / "victim";
    write_file(victim / "data", "theirs");
    for (const fs::path& p : {victim, victim / "data"}) {
      ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
      fs::permissions(p, fs::perms(0700));
    }
    InstallHooks hooks{[&](InstallStep s) {
      if (s != c.at) return true;
      for (auto& e : fs::directory_iterator(parent.path)) {
        if (e.path() == app) continue;
        fs::rename(e.path(), elsewhere.path / "moved");
        fs::create_directory_symlink(victim, e.path());
      }
      return true;
    }};
    PlaceResult result = install_beside(new_archive(), app, ExtractModes::root_owned, hooks);
    EXPECT_EQ(result.status, c.expect_installed ? PlaceStatus::placed : PlaceStatus::failed);
    EXPECT_FALSE(fs::is_symlink(app));
    EXPECT_EQ(tree(app), c.expect_installed ? kNewTree : kOldTree);
    struct stat st;
    for (const fs::path& p : {victim, victim / "data"}) {
      ASSERT_EQ(::lstat(p.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    EXPECT_EQ(read_file(victim / "data"), "theirs");
  }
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

// pkexec is asked to run the helper only when the helper and every folder
// up to "/" are root's alone; here the launcher is empty (we are root) and
// the "helper" only leaves a mark.
TEST(HelperElevation, AsksOnlyWhenTheWayToTheHelperIsRootsAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make root-owned folders";
  struct Case {
    std::string name;
    std::function<void(const fs::path& base)> alter;  // base holds opt/app/helper
    bool asks;
  } cases[] = {
      {"root's alone", [](const fs::path&) {}, true},
      {"helper owned by another account",
       [](const fs::path& b) { ::chown((b / "opt/app" / kUpdateHelperName).c_str(), 65534, 0); },
       false},
      {"helper group-writable",
       [](const fs::path& b) { fs::permissions(b / "opt/app" / kUpdateHelperName, fs::perms(0775)); },
       false},
      {"application folder owned by another account",
       [](const fs::path& b) { ::chown((b / "opt/app").c_str(), 65534, 65534); }, false},
      {"application folder writable by all",
       [](const fs::path& b) { fs::permissions(b / "opt/app", fs::perms(0777)); }, false},
      {"a parent writable by its group",
       [](const fs::path& b) { fs::permissions(b / "opt", fs::perms(0775)); }, false},
      {"a parent owned by another account",
       [](const fs::path& b) { ::chown((b / "opt").c_str(), 65534, 65534); }, false},
  };
  const fs::path trusted = root_only_folder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir base(trusted), marks;
    const fs::path app = base.path / "opt/app";
    write_file(app / kUpdateHelperName, "#!/bin/sh\ntouch '" + (marks.path / "ran").string() + "'\n");
    fs::permissions(base.path / "opt", fs::perms(0755));
    fs::permissions(app, fs::perms(0755));
    fs::permissions(app / kUpdateHelperName, fs::perms(0755));
    c.alter(base.path);
    EXPECT_EQ(make_helper_elevator({})(app, "archive", "signature"), c.asks);
    EXPECT_EQ(fs::exists(marks.path / "ran"), c.asks);
  }

  // In the system's temporary folder (writable by all), and through a link.
  TempDir tmp, marks;
  write_file(tmp.path / "app" / kUpdateHelperName, "#!/bin/sh\ntouch '" + (marks.path / "ran").string() + "'\n");
  fs::permissions(tmp.path / "app" / kUpdateHelperName, fs::perms(0755));
  EXPECT_FALSE(make_helper_elevator({})(tmp.path / "app", "archive", "signature"));
  TempDir base(trusted);
  fs::create_directory_symlink(tmp.path, base.path / "via");
  EXPECT_FALSE(make_helper_elevator({})(base.path / "via/app", "archive", "signature"));
  EXPECT_FALSE(fs::exists(marks.path / "ran"));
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
    fs::permissions(app, fs::perms(0755));  // whatever the umask: root's alone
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

  TempDir parent{root_only_folder()}, keys, inputs;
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
    std::function<void(bool undo)> alter_location = [](bool) {};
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
      // Run from where someone else could have changed it: it refuses
      // itself, whatever started it.
      {"own folder writable by all", {}, archive, key.sign(archive), false, false,
       [&](bool undo) { fs::permissions(app, fs::perms(undo ? 0755 : 0777)); }},
      {"own file owned by another account", {}, archive, key.sign(archive), false, false,
       [&](bool undo) {
         ASSERT_EQ(::chown((app / kUpdateHelperName).c_str(), undo ? 0 : 65534, 0), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.remove_marker) fs::remove(app / kAppDirMarker);
    c.alter_location(false);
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
    c.alter_location(true);
  }
}
