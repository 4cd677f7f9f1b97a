// Writes the entries of an update archive below a folder handle. Every name
// is reached from that handle one component at a time with O_NOFOLLOW, so
// nothing is written through a symbolic link, whoever made it; a folder's
// own mode is set when the whole tree is written, so a read-only folder can
// still be filled. For a tree root installs, everything is made root-owned
// with normalised modes as it is written.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "host/base/outcome.h"
#include "host/services/updater/dir_handles.h"

namespace nb::updater {

using PathParts = std::vector<std::string>;

class TreeWriter {
 public:
  // `root` stays owned by the caller and must outlive the writer.
  TreeWriter(int root, bool root_owned) : root_(root), root_owned_(root_owned) {}

  Outcome<Done> directory(const PathParts& at, mode_t perm, timespec mtime);
  // A new empty file for the entry's data; then `finish_file`.
  Outcome<Fd> regular_file(const PathParts& at);
  Outcome<Done> finish_file(const Fd& file, mode_t perm, off_t size, timespec mtime);
  Outcome<Done> symlink(const PathParts& at, const std::string& target);
  Outcome<Done> hardlink(const PathParts& at, const PathParts& target);

  // Gives the folders (and the root, `top_perm`) their modes and times, and
  // checks that every link, followed through the links it meets, ends
  // inside the tree.
  Outcome<Done> finish(std::optional<mode_t> top_perm);

 private:
  // The folder that holds `at`, missing folders made on the way.
  Outcome<Fd> parent_of(const PathParts& at);
  Outcome<Done> clear_name(int dir, const std::string& name);
  Outcome<Done> own(int fd, mode_t perm);
  mode_t file_perm(mode_t perm) const;

  int root_;
  bool root_owned_;
  std::vector<std::pair<PathParts, std::pair<mode_t, timespec>>> folders_;
  std::vector<PathParts> links_;
};

}  // namespace nb::updater
