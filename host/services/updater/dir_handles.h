// Folder handles for the install: every step after a folder is opened works
// relative to its handle, never by its path again, and no handle is ever
// opened through a symbolic link. A folder renamed or swapped for a link
// between two steps therefore cannot send a later step somewhere else.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/base/outcome.h"

namespace nb::updater {

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  ~Fd();
  int get() const { return fd_; }
  int release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::string errno_text(int err);

// The folder `name` inside `dir` (no link), or a failure with errno left set.
Outcome<Fd> open_dir_at(int dir, const std::string& name);

// An absolute folder path opened component by component from "/", each
// with O_NOFOLLOW. Errno is left set on failure.
Outcome<Fd> open_dir_path(const std::filesystem::path& path);

// Makes a fresh folder `<prefix>XXXXXX` (mode 0700) inside `dir` and gives
// its name; nullopt with errno set on failure.
std::optional<std::string> make_private_dir_at(int dir, std::string_view prefix);

// Flushes every file and folder below `dir`, and `dir` itself, to disk.
Outcome<Done> sync_tree(int dir);

// Removes `name` inside `dir` and, for a folder, everything below it;
// links are removed, never followed. Failures are ignored (leftovers only).
void remove_tree_at(int dir, const std::string& name);

}  // namespace nb::updater
