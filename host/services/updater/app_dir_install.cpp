#include "host/services/updater/app_dir_install.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/services/updater/dir_handles.h"

namespace nb::updater {
namespace {

namespace fs = std::filesystem;

bool is_permission_error(int err) { return err == EACCES || err == EPERM || err == EROFS; }

PlaceResult refused_with(int err) {
  return {is_permission_error(err) ? PlaceStatus::permission_denied : PlaceStatus::failed,
          errno_text(err)};
}

bool same_folder(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Puts the folder `fresh` at `target` inside `parent` and gives the name the
// old one now has: one exchanging rename, or, on a file system without one,
// two renames (with a moment between them when `target` is missing).
Outcome<std::string> swap_in(int parent, const std::string& fresh, const std::string& target,
                             bool refuse_exchange, int& err) {
  int rc = refuse_exchange ? (errno = EINVAL, -1)
                           : ::renameat2(parent, fresh.c_str(), parent, target.c_str(),
                                         RENAME_EXCHANGE);
  if (rc == 0) return fresh;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    err = errno;
    return Failure{errno_text(err)};
  }
  // A directory renamed onto an empty one replaces it.
  auto backup = make_private_dir_at(parent, ".nebulark-backup-");
  if (!backup || ::renameat(parent, target.c_str(), parent, backup->c_str()) != 0) {
    err = errno;
    if (backup) ::unlinkat(parent, backup->c_str(), AT_REMOVEDIR);
    return Failure{errno_text(err)};
  }
  if (::renameat(parent, fresh.c_str(), parent, target.c_str()) != 0) {
    err = errno;
    ::renameat(parent, backup->c_str(), parent, target.c_str());  // the old one back
    return Failure{errno_text(err)};
  }
  return *backup;
}

}  // namespace

PlaceResult install_beside(std::string_view archive, const fs::path& app_dir, ExtractModes modes,
                           const InstallHooks& hooks) {
  const std::string stopped = "the install was stopped";
  auto step = [&](InstallStep s) { return !hooks.after || hooks.after(s); };
  const std::string app_name = app_dir.filename().string();
  auto parent_dir = open_dir_path(app_dir.parent_path());
  if (!parent_dir) return refused_with(errno);
  const int parent = parent_dir->get();

  // Beside the installed directory, on its file system, so the swap is a
  // rename. mkdir's 0700 keeps the tree private while it is written.
  auto staging = make_private_dir_at(parent, ".nebulark-update-");
  if (!staging) return refused_with(errno);
  auto fail = [&](std::string error) {
    remove_tree_at(parent, *staging);
    return PlaceResult{PlaceStatus::failed, std::move(error)};
  };
  auto staging_dir = open_dir_at(parent, *staging);
  if (!staging_dir) return fail(staging_dir.error());
  struct stat made;
  if (::fstat(staging_dir->get(), &made) != 0) return fail(errno_text(errno));

  auto extracted = extract_app_archive_at(archive, staging_dir->get(), modes);
  if (!extracted) return fail(extracted.error());
  ::futimens(staging_dir->get(), nullptr);  // like `touch` on the new directory
  if (!step(InstallStep::extracted)) return {PlaceStatus::failed, stopped};

  // Every file and folder on disk before the swap makes the new tree visible.
  auto synced = sync_tree(staging_dir->get());
  if (!synced) return fail(synced.error());
  if (!step(InstallStep::flushed)) return {PlaceStatus::failed, stopped};

  // The name must still be the folder that was written and flushed; if it
  // is not, it is not ours to swap in or to remove.
  struct stat now;
  if (::fstatat(parent, staging->c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_folder(now, made))
    return {PlaceStatus::failed, "the update folder was replaced while it was written"};

  int err = 0;
  auto old_name = swap_in(parent, *staging, app_name, hooks.refuse_exchange, err);
  if (!old_name) {
    remove_tree_at(parent, *staging);
    return refused_with(err);
  }
  if (!step(InstallStep::swapped)) return {PlaceStatus::failed, stopped};

  // The swap on disk before the old copy goes; should that fail, the old
  // copy stays beside the new one.
  if (::fsync(parent) != 0) return {PlaceStatus::failed, errno_text(errno)};
  if (!step(InstallStep::parent_flushed)) return {PlaceStatus::failed, stopped};
  remove_tree_at(parent, *old_name);
  return {PlaceStatus::placed, {}};
}

Outcome<Done> install_app_archive(std::string_view archive, std::string_view signature,
                                  const fs::path& app_dir, const Elevate& elevate,
                                  const InstallHooks& hooks) {
  PlaceResult placed = install_beside(archive, app_dir, ExtractModes::as_archived, hooks);
  if (placed.status == PlaceStatus::permission_denied) {
    // The helper unpacks its own verified copy.
    if (!elevate || !elevate(app_dir, archive, signature))
      return Failure{"Failed to move the new app into place"};
    return Done{};
  }
  if (placed.status == PlaceStatus::failed) return Failure{placed.error};
  return Done{};
}

Outcome<Done> install_root_owned(std::string_view archive, const fs::path& app_dir,
                                 const InstallHooks& hooks) {
  PlaceResult placed = install_beside(archive, app_dir, ExtractModes::root_owned, hooks);
  if (placed.status != PlaceStatus::placed) return Failure{placed.error};
  return Done{};
}

}  // namespace nb::updater
