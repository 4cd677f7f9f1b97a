// The single-instance socket: where it lives, handing a launch over to the
// copy that listens there, and listening for later launches. A Unix-domain
// stream socket in a folder only this user can enter: $XDG_RUNTIME_DIR when
// it is ours with mode 0700, or else <tmp>/nebulark-<uid> (created 0700,
// owner and mode checked), so no other account can put its own socket in
// our place.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/base/outcome.h"
#include "host/services/single_instance/handoff_message.h"

namespace nb {

// `runtime_dir` is $XDG_RUNTIME_DIR (may be null); `tmp_base` the shared
// temporary folder used when it is unset or not a private folder of ours.
Outcome<std::string> single_instance_socket_path(
    const char* runtime_dir, const std::string& tmp_base, std::string_view identifier);

// Connecting to a running copy and sending it `message`; fails with the
// reason when something else went wrong.
enum class HandoffResult {
  Sent,        // a running copy has it
  NoListener,  // nothing there, or a stale file nobody listens on
};
Outcome<HandoffResult> send_handoff(const std::string& path, std::string_view message);

// What one hand-off may take: a sender that sends more, or does not finish
// in time, is dropped and the listener goes on with the next.
inline constexpr std::size_t kMaxHandoffBytes = 64 * 1024;
inline constexpr std::chrono::milliseconds kHandoffTimeout{2000};

// Held while a starting copy decides whether it is the first: whether
// anything answers on the socket, and removing a stale file and listening,
// happen for one copy at a time, so two copies started together end with
// one listening and the other handing over to it. A lock file beside the
// socket; when it cannot be had the start goes on without it.
class StartLock {
 public:
  explicit StartLock(const std::string& socket_path);
  ~StartLock();
  StartLock(const StartLock&) = delete;
  StartLock& operator=(const StartLock&) = delete;

 private:
  int fd_ = -1;
};

// Accepts connections one after another on a background thread and reports
// each complete message; read failures, over-long messages and senders that
// stall go to `on_error`.
class HandoffListener {
 public:
  using MessageHandler = std::function<void(Handoff)>;
  using ErrorHandler = std::function<void(const std::string&)>;

  // Removes whatever is at `path` (hold a StartLock and make sure nothing
  // answers there first), then binds and listens.
  static Outcome<std::unique_ptr<HandoffListener>> start(const std::string& path,
                                                         MessageHandler on_message,
                                                         ErrorHandler on_error);
  ~HandoffListener();  // stops the thread and removes the socket file

  const std::string& path() const { return path_; }

 private:
  HandoffListener() = default;
  void run();
  void handle_connection(int fd);

  std::string path_;
  int listen_fd_ = -1;
  int wake_read_ = -1, wake_write_ = -1;
  ino_t inode_ = 0;
  dev_t device_ = 0;
  MessageHandler on_message_;
  ErrorHandler on_error_;
  std::thread thread_;
};

}  // namespace nb
