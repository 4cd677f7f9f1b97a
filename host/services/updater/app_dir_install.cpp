#include "host/services/updater/app_dir_install.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "host/services/updater/archive_extract.h"

namespace nb::updater {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

bool is_permission_error(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// A fresh directory under `parent`; errno is left set on failure.
std::optional<fs::path> make_temp_dir(const fs::path& parent, const std::string& prefix) {
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return fs::path(pattern);
}

fs::path system_temp_dir() {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : dir;
}

// Removes a directory tree, ignoring failures (temporary leftovers only).
void remove_tree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Puts `from` at `to`: a rename, or across file systems a copy into a
// staging directory beside `to` followed by a rename, so `to` only ever
// appears complete.
Outcome<Done> move_into_place(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return Done{};
  if (errno != EXDEV) return Failure{errno_text(errno)};
  auto staging = make_temp_dir(to.parent_path(), "." + to.filename().string() + ".new-");
  if (!staging) return Failure{errno_text(errno)};
  std::error_code ec;
  fs::path copy = *staging / "app";
  fs::copy(from, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (!ec) {
    fs::permissions(copy, fs::status(from).permissions(), ec);
  }
  if (!ec && ::rename(copy.c_str(), to.c_str()) != 0) ec.assign(errno, std::generic_category());
  remove_tree(*staging);
  if (ec) return Failure{ec.message()};
  remove_tree(from);
  return Done{};
}

}  // namespace

PlaceResult place_new_app_dir(const fs::path& app_dir, const fs::path& new_dir) {
  // The backup sits beside the installed directory, on its file system, so
  // moving the old directory aside and back are plain renames.
  auto backup = make_temp_dir(app_dir.parent_path(), ".nebulark-backup-");
  if (!backup) {
    int err = errno;
    return {is_permission_error(err) ? PlaceStatus::permission_denied : PlaceStatus::failed,
            errno_text(err)};
  }
  const fs::path old_app = *backup / "current_app";
  if (::rename(app_dir.c_str(), old_app.c_str()) != 0) {
    int err = errno;
    remove_tree(*backup);
    return {is_permission_error(err) ? PlaceStatus::permission_denied : PlaceStatus::failed,
            errno_text(err)};
  }

  std::error_code ec;
  if (fs::symlink_status(app_dir, ec).type() != fs::file_type::not_found) remove_tree(app_dir);
  if (auto moved = move_into_place(new_dir, app_dir); !moved) {
    // Put the old program back; a failed update must leave a working one.
    remove_tree(app_dir);
    if (::rename(old_app.c_str(), app_dir.c_str()) == 0) remove_tree(*backup);
    return {PlaceStatus::failed, moved.error()};
  }
  ::utimensat(AT_FDCWD, app_dir.c_str(), nullptr, 0);  // like `touch`; failure is harmless
  remove_tree(*backup);
  return {PlaceStatus::placed, {}};
}

Outcome<Done> install_app_archive(std::string_view archive, std::string_view signature,
                                  const fs::path& app_dir, const Elevate& elevate) {
  auto extract_dir = make_temp_dir(system_temp_dir(), "nebulark-update-");
  if (!extract_dir) return Failure{errno_text(errno)};
  auto extracted = extract_app_archive(archive, *extract_dir);
  if (!extracted) {
    remove_tree(*extract_dir);
    return extracted;
  }

  PlaceResult placed = place_new_app_dir(app_dir, *extract_dir);
  remove_tree(*extract_dir);
  if (placed.status == PlaceStatus::permission_denied) {
    // The player's tree is gone: the helper unpacks its own verified copy.
    if (!elevate || !elevate(app_dir, archive, signature))
      return Failure{"Failed to move the new app into place"};
    return Done{};
  }
  if (placed.status == PlaceStatus::failed) return Failure{placed.error};
  return Done{};
}

Outcome<Done> install_root_owned(std::string_view archive, const fs::path& app_dir) {
  // mkdtemp gives 0700: nobody else sees the tree while it is unpacked.
  auto staging = make_temp_dir(app_dir.parent_path(), ".nebulark-update-");
  if (!staging) return Failure{errno_text(errno)};
  auto extracted = extract_app_archive(archive, *staging, ExtractModes::root_owned);
  if (!extracted) {
    remove_tree(*staging);
    return extracted;
  }
  PlaceResult placed = place_new_app_dir(app_dir, *staging);
  if (placed.status != PlaceStatus::placed) {
    remove_tree(*staging);
    return Failure{placed.error};
  }
  return Done{};
}

}  // namespace nb::updater
