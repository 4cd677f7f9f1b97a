/*
 * Opens, creates, flushes and removes folders through file descriptors, with Fd closing each one
 * when its owner goes. Paths are walked one component at a time, and the two recursive functions
 * go down a tree by listing a folder and opening its children relative to it. Errors travel as
 * text in Outcome and, for the opening functions, also in errno, which is therefore saved around
 * calls that could change it.
 */
#include "host/services/updater/dir_handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace nb::updater {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The entries of `dir` other than "." and "..", with their kinds.
Outcome<std::vector<std::pair<std::string, unsigned char>>> list_dir(int dir) {
  // A new open of "." has its own read position, so the listing starts at the first entry whatever
  // was read through `dir`. It also gives closedir() a descriptor of its own to close, and `dir`
  // stays open for the caller.
  int copy = ::openat(dir, ".", kDirFlags);
  if (copy < 0) return Failure{errno_text(errno)};
  DIR* d = ::fdopendir(copy);
  if (!d) {
    int err = errno;
    ::close(copy);
    return Failure{errno_text(err)};
  }
  std::vector<std::pair<std::string, unsigned char>> out;
  // readdir() returns null both at the end and on an error; clearing errno first is what lets the
  // two be told apart after the loop.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = e->d_type;
    // Some file systems do not give the kind with the entry, so it is looked up. Whatever is
    // neither a folder nor a regular file is filed under DT_LNK, which sync_tree() passes over.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    out.emplace_back(std::move(name), type);
  }
  int err = errno;
  ::closedir(d);
  if (err) return Failure{errno_text(err)};
  return out;
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this test, moving an Fd onto itself would close the descriptor and then keep its
  // number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

int Fd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

Outcome<Fd> open_dir_at(int dir, const std::string& name) {
  int fd = ::openat(dir, name.c_str(), kDirFlags);
  if (fd < 0) {
    // Building the message may allocate and change errno, so the value is put back for callers
    // that read it.
    const int err = errno;
    Failure failure{errno_text(err)};
    errno = err;
    return failure;
  }
  return Fd(fd);
}

Outcome<Fd> open_dir_path(const std::filesystem::path& path) {
  if (!path.is_absolute()) {
    errno = EINVAL;
    return Failure{"`" + path.string() + "` is not an absolute path"};
  }
  Fd at(::open("/", kDirFlags));
  if (!at) return Failure{errno_text(errno)};
  for (const auto& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    auto next = open_dir_at(at.get(), part.string());
    if (!next) {
      const int err = errno;
      Failure failure{"`" + path.string() + "`: " + next.error()};
      errno = err;  // callers tell a permission error from others by it
      return failure;
    }
    // The move closes the parent, so the walk holds two handles at most. For "/opt/app" it opens
    // "/", then opt inside it, then app inside that.
    at = std::move(*next);
  }
  return at;
}

std::optional<std::string> make_private_dir_at(int dir, std::string_view prefix) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != sizeof random) return std::nullopt;
    std::string name(prefix);
    // The array's size counts the closing null, hence the minus one, which leaves 62 characters: a
    // random byte of 200 gives 200 % 62 = 14, the letter o.
    for (unsigned char r : random) name += kChars[r % (sizeof kChars - 1)];
    // mkdirat() fails on any existing name, even a link, so a returned name is a folder made by
    // this call. Only a name already taken is worth another try.
    if (::mkdirat(dir, name.c_str(), 0700) == 0) return name;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

Outcome<Done> sync_tree(int dir) {
  auto entries = list_dir(dir);
  if (!entries) return entries.failure();
  for (const auto& [name, type] : *entries) {
    if (type == DT_DIR) {
      auto sub = open_dir_at(dir, name);
      if (!sub) return Failure{name + ": " + sub.error()};
      if (auto synced = sync_tree(sub->get()); !synced) return synced;
    } else if (type == DT_REG) {
      // O_NONBLOCK keeps the open from hanging if the name has become a FIFO since it was listed.
      Fd file(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!file || ::fsync(file.get()) != 0) return Failure{name + ": " + errno_text(errno)};
    }
  }
  // The folder comes after its contents: its own flush is what makes the names in it last, links
  // included.
  if (::fsync(dir) != 0) return Failure{errno_text(errno)};
  return Done{};
}

void remove_tree_at(int dir, const std::string& name) {
  // On Linux unlinking a folder fails with EISDIR, so only that error leads on to the recursive
  // part. A link is gone after this first call, its target untouched.
  if (::unlinkat(dir, name.c_str(), 0) == 0 || errno != EISDIR) return;
  if (auto sub = open_dir_at(dir, name)) {
    if (auto entries = list_dir(sub->get())) {
      for (const auto& entry : *entries) remove_tree_at(sub->get(), entry.first);
    }
  }
  ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

}  // namespace nb::updater
