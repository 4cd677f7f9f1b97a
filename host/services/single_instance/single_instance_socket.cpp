#include "host/services/single_instance/single_instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace nb {
namespace {

std::string errno_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

Outcome<sockaddr_un> make_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return Failure{errno_text(ENAMETOOLONG)};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// A folder no other account can enter or put anything in: a directory (not
// a link to one) owned by us, with no access for group or others.
Outcome<Done> check_private_dir(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return Failure{"cannot examine " + dir + ": " + errno_text(errno)};
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 0077) != 0)
    return Failure{dir + " is not a private directory of this user"};
  return Done{};
}

}  // namespace

Outcome<std::string> single_instance_socket_path(
    const char* runtime_dir, const std::string& tmp_base, std::string_view identifier) {
  const std::string name = single_instance_socket_name(identifier);
  // The runtime folder should be ours alone, but nothing makes it so: one
  // another account shares or made would let it listen there first and
  // receive our launches' arguments. Such a folder is passed over.
  if (runtime_dir && runtime_dir[0] == '/' && check_private_dir(runtime_dir))
    return std::string(runtime_dir) + "/" + name;

  const std::string dir = tmp_base + "/nebulark-" + std::to_string(geteuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Failure{"cannot create " + dir + ": " + errno_text(errno)};
  if (auto private_dir = check_private_dir(dir); !private_dir) return private_dir.failure();
  return dir + "/" + name;
}

Outcome<HandoffResult> send_handoff(const std::string& path, std::string_view message) {
  auto address = make_address(path);
  if (!address) return address.failure();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failure{errno_text(errno)};
  if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    int err = errno;
    close(fd);
    if (err == ENOENT || err == ECONNREFUSED) return HandoffResult::NoListener;
    return Failure{errno_text(err)};
  }
  const char* data = message.data();
  std::size_t left = message.size();
  while (left > 0) {
    // MSG_NOSIGNAL: a listener that goes away mid-send is an error, not SIGPIPE.
    ssize_t n = send(fd, data, left, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      Failure failure{errno_text(errno)};
      close(fd);
      return failure;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  close(fd);
  return HandoffResult::Sent;
}

Outcome<std::unique_ptr<HandoffListener>> HandoffListener::start(const std::string& path,
                                                                 MessageHandler on_message,
                                                                 ErrorHandler on_error) {
  auto address = make_address(path);
  if (!address) return address.failure();
  std::unique_ptr<HandoffListener> listener(new HandoffListener());
  listener->path_ = path;
  listener->on_message_ = std::move(on_message);
  listener->on_error_ = std::move(on_error);

  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failure{errno_text(errno)};
  if (bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      listen(fd, 16) != 0) {
    Failure failure{errno_text(errno)};
    close(fd);
    return failure;
  }
  listener->listen_fd_ = fd;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) listener->inode_ = st.st_ino, listener->device_ = st.st_dev;

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0)
    return Failure{errno_text(errno)};  // the destructor closes and removes the socket
  listener->wake_read_ = pipe_fds[0];
  listener->wake_write_ = pipe_fds[1];
  listener->thread_ = std::thread([l = listener.get()] { l->run(); });
  return listener;
}

HandoffListener::~HandoffListener() {
  if (thread_.joinable()) {
    char stop = 1;
    while (write(wake_write_, &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  if (listen_fd_ >= 0) close(listen_fd_);
  if (wake_read_ >= 0) close(wake_read_);
  if (wake_write_ >= 0) close(wake_write_);
  // Remove the file only if it is still ours: a later copy may have taken
  // the path over after this one stopped answering.
  struct stat st {};
  if (listen_fd_ >= 0 && stat(path_.c_str(), &st) == 0 && st.st_ino == inode_ &&
      st.st_dev == device_)
    unlink(path_.c_str());
}

void HandoffListener::run() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle_connection(fd);
    close(fd);
  }
}

void HandoffListener::handle_connection(int fd) {
  std::string message;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + kHandoffTimeout;
  for (;;) {
    // Wait on the stop pipe too, so a sender that never closes cannot hold
    // up the program's exit; and never past the deadline, so it cannot hold
    // up the next launch either.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      on_error_("the sender did not finish its message in time");
      return;
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      on_error_(errno_text(errno));
      return;
    }
    if (ready == 0) continue;
    if (fds[1].revents) return;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      on_error_(errno_text(errno));
      return;
    }
    if (message.size() + static_cast<std::size_t>(n) > kMaxHandoffBytes) {
      on_error_("the message is longer than " + std::to_string(kMaxHandoffBytes) + " bytes");
      return;
    }
    message.append(buffer, static_cast<std::size_t>(n));
  }
  auto handoff = parse_handoff_message(message);
  if (!handoff) {
    on_error_("stream did not contain valid UTF-8");
    return;
  }
  on_message_(std::move(*handoff));
}

StartLock::StartLock(const std::string& socket_path) {
  const std::string path = socket_path + ".lock";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
}

StartLock::~StartLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

}  // namespace nb
