/*
 * Recreates an archive's folders, files and links below one open folder handle. They reach their
 * place through parent_of, which opens the path one component at a time without following links,
 * and the name there is then cleared or reused. A file takes two calls: regular_file hands out an
 * empty one, and finish_file sets its size, owner, mode and time once the data is in. Folder modes
 * and the check of link targets wait in folders_ and links_ until finish, which has to be called
 * last, after the entries are written.
 */
#include "host/services/updater/tree_writer.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace nb::updater {
namespace {

namespace fs = std::filesystem;

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string joined(const PathParts& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// Reads errno, so call it before anything else can change it.
Failure errno_failure() { return Failure{errno_text(errno)}; }

// Where `rel` (below `root`) ends once every link on the way is followed:
// true when it stays inside. A link that leads nowhere yet is harmless.
Outcome<bool> resolves_inside(int root, const std::string& rel) {
  // RESOLVE_BENEATH makes the kernel refuse a path that leaves root, through .. or an absolute
  // link, with EXDEV. O_PATH asks for a handle only, so no read permission on the target is
  // needed.
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, root, rel.c_str(), &how, sizeof how);
  if (fd >= 0) {
    ::close(static_cast<int>(fd));
    return true;
  }
  // ELOOP also covers a circle of links, which is refused like one that leads outside.
  if (errno == EXDEV || errno == ELOOP) return false;
  if (errno == ENOENT || errno == ENOTDIR) return true;
  if (errno != ENOSYS) return errno_failure();
  // Kernels before 5.6: judge by the path the kernel gives the handle.
  std::error_code ec;
  const fs::path base = fs::read_symlink("/proc/self/fd/" + std::to_string(root), ec);
  if (ec) return Failure{ec.message()};
  const std::string resolved = fs::weakly_canonical(base / rel, ec).string();
  if (ec) return Failure{ec.message()};
  // The slash keeps a sibling out: with base /tmp/app, /tmp/app2/x shares the prefix but not
  // /tmp/app/.
  return resolved == base.string() || resolved.rfind(base.string() + "/", 0) == 0;
}

}  // namespace

mode_t TreeWriter::file_perm(mode_t perm) const {
  // Never a setuid, setgid or sticky bit.
  if (root_owned_) return (perm & 0111) ? 0755 : 0644;
  return perm & 0777;
}

Outcome<Done> TreeWriter::own(int fd, mode_t perm) {
  if (root_owned_ && ::fchown(fd, 0, 0) != 0) return errno_failure();
  if (::fchmod(fd, perm) != 0) return errno_failure();
  return Done{};
}

Outcome<Fd> TreeWriter::parent_of(const PathParts& at) {
  // A handle of its own for the root, so closing the result leaves root_ open. For a/b/c the loop
  // opens a and b; for a single name it does not run.
  Fd dir(::openat(root_, ".", kDirFlags));
  if (!dir) return errno_failure();
  for (std::size_t i = 0; i + 1 < at.size(); ++i) {
    const char* name = at[i].c_str();
    int fd = ::openat(dir.get(), name, kDirFlags);
    if (fd < 0 && errno == ENOENT) {
      if (::mkdirat(dir.get(), name, 0700) != 0) return errno_failure();
      fd = ::openat(dir.get(), name, kDirFlags);
      if (fd >= 0) {
        Fd made(fd);
        if (auto owned = own(fd, 0755); !owned) return owned.failure();
        fd = made.release();
      }
    }
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR))
      return Failure{"the path goes through a link or a file"};
    if (fd < 0) return errno_failure();
    dir = Fd(fd);
  }
  return dir;
}

// Makes room for a new entry: an old file or link of that name goes; a
// folder stays in the way.
Outcome<Done> TreeWriter::clear_name(int dir, const std::string& name) {
  if (::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) return Done{};
  if (errno == EISDIR) return Failure{"a folder is in the way"};
  return errno_failure();
}

Outcome<Done> TreeWriter::directory(const PathParts& at, mode_t perm, timespec mtime) {
  auto parent = parent_of(at);
  if (!parent) return parent.failure();
  const char* name = at.back().c_str();
  // Created with 0700 so that it can be filled; the archive's mode is kept in folders_ for finish.
  // An existing folder keeps its contents, while a file or link of that name is replaced.
  if (::mkdirat(parent->get(), name, 0700) != 0) {
    if (errno != EEXIST) return errno_failure();
    struct stat st;
    if (::fstatat(parent->get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno_failure();
    if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(parent->get(), name, 0) != 0 || ::mkdirat(parent->get(), name, 0700) != 0)
        return errno_failure();
    }
  }
  Fd dir(::openat(parent->get(), name, kDirFlags));
  if (!dir) return errno_failure();
  if (root_owned_ && ::fchown(dir.get(), 0, 0) != 0) return errno_failure();
  folders_.push_back({at, {root_owned_ ? mode_t(0755) : mode_t(perm & 0777), mtime}});
  return Done{};
}

Outcome<Fd> TreeWriter::regular_file(const PathParts& at) {
  auto parent = parent_of(at);
  if (!parent) return parent.failure();
  if (auto cleared = clear_name(parent->get(), at.back()); !cleared) return cleared.failure();
  // The name was just cleared, so O_EXCL fails if something has taken it since. 0600 keeps the
  // file private until finish_file.
  Fd file(::openat(parent->get(), at.back().c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return errno_failure();
  return file;
}

Outcome<Done> TreeWriter::finish_file(const Fd& file, mode_t perm, off_t size, timespec mtime) {
  // The size as the archive gives it, for a file that ends in a hole.
  if (::ftruncate(file.get(), size) != 0) return errno_failure();
  if (auto owned = own(file.get(), file_perm(perm)); !owned) return owned;
  // UTIME_OMIT leaves the access time alone; failing to set the time is not an error.
  const timespec times[2] = {{0, UTIME_OMIT}, mtime};
  ::futimens(file.get(), times);
  return Done{};
}

Outcome<Done> TreeWriter::symlink(const PathParts& at, const std::string& target) {
  auto parent = parent_of(at);
  if (!parent) return parent.failure();
  if (auto cleared = clear_name(parent->get(), at.back()); !cleared) return cleared;
  if (::symlinkat(target.c_str(), parent->get(), at.back().c_str()) != 0) return errno_failure();
  if (root_owned_ &&
      ::fchownat(parent->get(), at.back().c_str(), 0, 0, AT_SYMLINK_NOFOLLOW) != 0)
    return errno_failure();
  // Checked in finish, because the target may be an entry that comes later.
  links_.push_back(at);
  return Done{};
}

Outcome<Done> TreeWriter::hardlink(const PathParts& at, const PathParts& target) {
  auto from = parent_of(target);
  if (!from) return from.failure();
  auto parent = parent_of(at);
  if (!parent) return parent.failure();
  if (auto cleared = clear_name(parent->get(), at.back()); !cleared) return cleared;
  // Flags 0: a link to a link names the link itself, never what it points to.
  if (::linkat(from->get(), target.back().c_str(), parent->get(), at.back().c_str(), 0) != 0)
    return errno_failure();
  return Done{};
}

Outcome<Done> TreeWriter::finish(std::optional<mode_t> top_perm) {
  for (const auto& link : links_) {
    auto inside = resolves_inside(root_, joined(link));
    if (!inside) return inside.failure();
    if (!*inside)
      return Failure{"refusing archive entry `" + joined(link) +
                     "`: the link points outside the extraction directory"};
  }
  // Deepest first, so no folder is closed before those inside it are done.
  std::stable_sort(folders_.begin(), folders_.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  // The stable sort keeps archive order within a depth, so for a folder listed twice the later
  // mode wins.
  for (const auto& [at, mode] : folders_) {
    auto parent = parent_of(at);
    if (!parent) return parent.failure();
    Fd dir(::openat(parent->get(), at.back().c_str(), kDirFlags));
    if (!dir) return errno_failure();
    if (::fchmod(dir.get(), mode.first) != 0) return errno_failure();
    const timespec times[2] = {{0, UTIME_OMIT}, mode.second};
    ::futimens(dir.get(), times);
  }
  // The root comes last; without top_perm it gets 0755, and a root-owned tree gets 0755 whatever
  // top_perm says.
  if (auto owned = own(root_, root_owned_ ? 0755 : top_perm.value_or(0755) & 0777); !owned)
    return owned;
  return Done{};
}

}  // namespace nb::updater
