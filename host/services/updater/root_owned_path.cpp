/*
 * Walks from a file up to the root folder and stops at the first node that is of the wrong kind,
 * not owned by root, or writable by group or others. What it knows of each node comes from the
 * stat function passed in, lstat_node by default.
 */
#include "host/services/updater/root_owned_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace nb::updater {

namespace fs = std::filesystem;

Outcome<PathNode> lstat_node(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0)
    return Failure{path.string() + ": " + std::error_code(errno, std::generic_category()).message()};
  PathNode::Kind kind = S_ISDIR(st.st_mode)   ? PathNode::Kind::directory
                        : S_ISREG(st.st_mode) ? PathNode::Kind::regular
                        : S_ISLNK(st.st_mode) ? PathNode::Kind::symlink
                                              : PathNode::Kind::other;
  // The mask drops the file type, already held in kind, and keeps the permission, set-id and
  // sticky bits.
  return PathNode{kind, st.st_uid, static_cast<mode_t>(st.st_mode & 07777)};
}

Outcome<Done> check_root_owned_path(const fs::path& file, const StatNode& stat) {
  // The walk goes up by text alone, so a path such as "/a/../b" is refused.
  if (!file.is_absolute() || file != file.lexically_normal() || !file.has_filename())
    return Failure{"`" + file.string() + "` is not a plain absolute path"};
  fs::path at = file;
  for (bool leaf = true;; leaf = false) {
    auto node = stat(at);
    if (!node) return node.failure();
    const std::string name = "`" + at.string() + "`";
    const PathNode::Kind wanted = leaf ? PathNode::Kind::regular : PathNode::Kind::directory;
    if (node->kind == PathNode::Kind::symlink) return Failure{name + " is a symbolic link"};
    if (node->kind != wanted)
      return Failure{name + (leaf ? " is not a regular file" : " is not a folder")};
    if (node->owner != 0) return Failure{name + " is not owned by root"};
    // Mode 0755 passes and 0775 does not; a sticky folder with 1777 is refused too.
    if (node->mode & (S_IWGRP | S_IWOTH)) return Failure{name + " is writable by others than root"};
    // Tested last, so "/" itself is checked before the walk ends.
    if (at == at.root_path()) return Done{};
    at = at.parent_path();
  }
}

}  // namespace nb::updater
