// The hand-off message, where the socket lives, and one copy handing over to
// another through a real Unix-domain socket.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/base/utf8.h"
#include "host/services/single_instance/handoff_message.h"
#include "host/services/single_instance/single_instance_socket.h"

namespace nb {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(SingleInstanceSocketName, ReplacesDashesAndDots) {
  EXPECT_EQ(single_instance_socket_name("a.b-c"), "a_b_c_si.sock");
  EXPECT_EQ(single_instance_socket_name("com.nebulark.companion"), "com_nebulark_companion_si.sock");
}

TEST(HandoffMessage, Building) {
  struct Case {
    const char* name;
    std::optional<std::string> cwd;
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {"cwd and arguments", "/home/ada", {"/usr/bin/nebulark", "--x"},
       "/home/ada\0\0/usr/bin/nebulark\0--x"s},
      {"unreadable cwd is empty", std::nullopt, {"/usr/bin/nebulark"}, "\0\0/usr/bin/nebulark"s},
      {"cwd not UTF-8 is empty", "/tmp/caf\xe9"s, {"nb"}, "\0\0nb"s},
      {"UTF-8 cwd kept", "/tmp/caf\xc3\xa9"s, {"nb"}, "/tmp/caf\xc3\xa9\0\0nb"s},
      {"argument bytes made valid", "/", {"nb", "a\xff"s}, "/\0\0nb\0a\xef\xbf\xbd"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_handoff_message(c.cwd, c.args), c.expected) << c.name;
    auto parsed = parse_handoff_message(c.expected);
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_TRUE(is_valid_utf8(c.expected)) << c.name;
  }
  auto parsed = parse_handoff_message("/home/ada\0\0/usr/bin/nebulark\0\0--x"s);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->working_directory, "/home/ada");
  EXPECT_EQ(parsed->arguments, (std::vector<std::string>{"/usr/bin/nebulark", "", "--x"}));
  EXPECT_FALSE(parse_handoff_message("/\0\0nb\0\xc0\xaf"s));  // overlong "/"
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/nb-si-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

using SocketPath = TempDir;

TEST_F(SocketPath, RuntimeDirOrAPrivateFolderOfOurOwn) {
  const std::string runtime = dir_ + "/runtime";
  fs::create_directory(runtime);
  chmod(runtime.c_str(), 0700);
  auto in_runtime = single_instance_socket_path(runtime.c_str(), dir_, "a.b-c");
  ASSERT_TRUE(in_runtime) << in_runtime.error();
  EXPECT_EQ(*in_runtime, runtime + "/a_b_c_si.sock");

  // A runtime folder that is not ours alone is passed over for the fallback.
  const std::string shared = dir_ + "/shared", link = dir_ + "/link", foreign = dir_ + "/foreign";
  fs::create_directory(shared);
  chmod(shared.c_str(), 01777);
  fs::create_directory_symlink(runtime, link);
  std::vector<std::string> not_ours = {"", "relative/dir", dir_ + "/missing", shared, link};
  if (geteuid() == 0) {  // only root can give a folder away
    fs::create_directory(foreign);
    chmod(foreign.c_str(), 0700);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    not_ours.push_back(foreign);
  }
  const std::string own = dir_ + "/nebulark-" + std::to_string(geteuid());
  auto check_fallback = [&](const char* runtime_dir) {
    auto fallback = single_instance_socket_path(runtime_dir, dir_, "a.b-c");
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_EQ(*fallback, own + "/a_b_c_si.sock") << (runtime_dir ? runtime_dir : "unset");
    struct stat st {};
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  };
  check_fallback(nullptr);
  for (const std::string& runtime_dir : not_ours) check_fallback(runtime_dir.c_str());

  // Someone else's making: a folder others can enter, or a link to one.
  chmod(own.c_str(), 0755);
  EXPECT_FALSE(single_instance_socket_path(nullptr, dir_, "x"));
  fs::remove(own);
  fs::create_directory(dir_ + "/elsewhere");
  chmod((dir_ + "/elsewhere").c_str(), 0700);
  fs::create_directory_symlink(dir_ + "/elsewhere", own);
  EXPECT_FALSE(single_instance_socket_path(nullptr, dir_, "x"));
}

struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Handoff> messages;
  std::vector<std::string> errors;

  bool wait_for(std::size_t messages_count, std::size_t errors_count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] {
      return messages.size() >= messages_count && errors.size() >= errors_count;
    });
  }
};

std::unique_ptr<HandoffListener> listen_into(const std::string& path, Inbox& inbox) {
  auto listener = HandoffListener::start(
      path,
      [&inbox](Handoff h) {
        std::lock_guard lock(inbox.mutex);
        inbox.messages.push_back(std::move(h));
        inbox.changed.notify_all();
      },
      [&inbox](const std::string& e) {
        std::lock_guard lock(inbox.mutex);
        inbox.errors.push_back(e);
        inbox.changed.notify_all();
      });
  if (!listener) {
    ADD_FAILURE() << listener.error();
    return nullptr;
  }
  return std::move(*listener);
}

// What a hand-off came to: "sent", "no listener", or why it failed.
std::string handover(const std::string& path, std::string_view message) {
  auto result = send_handoff(path, message);
  if (!result) return result.error();
  return *result == HandoffResult::Sent ? "sent" : "no listener";
}

sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  return address;
}

// A socket file that nobody listens on, as a crashed copy leaves behind.
void leave_stale_socket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = address_of(path);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

int connect_to(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = address_of(path);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

using Handover = TempDir;

TEST_F(Handover, SecondLaunchReachesTheListener) {
  const std::string path = dir_ + "/app_si.sock";
  EXPECT_EQ(handover(path, "x"), "no listener");  // no file
  leave_stale_socket(path);
  EXPECT_EQ(handover(path, "x"), "no listener");  // stale file

  Inbox inbox;
  auto listener = listen_into(path, inbox);
  ASSERT_EQ(handover(path, build_handoff_message("/home/ada", {"nb", "--flag"})), "sent");
  // A message that is not UTF-8 is reported and the listener goes on.
  ASSERT_EQ(handover(path, "\xff\0\0nb"s), "sent");
  ASSERT_EQ(handover(path, build_handoff_message(std::nullopt, {"nb"})), "sent");
  ASSERT_TRUE(inbox.wait_for(2, 1));
  EXPECT_EQ(inbox.messages[0].working_directory, "/home/ada");
  EXPECT_EQ(inbox.messages[0].arguments, (std::vector<std::string>{"nb", "--flag"}));
  EXPECT_EQ(inbox.messages[1].working_directory, "");
  EXPECT_EQ(inbox.errors[0], "stream did not contain valid UTF-8");

  listener.reset();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(handover(path, "x"), "no listener");
}

TEST_F(Handover, StoppingLeavesASocketThatAnotherCopyTookOver) {
  const std::string path = dir_ + "/app_si.sock";
  Inbox first_inbox, second_inbox;
  auto first = listen_into(path, first_inbox);
  auto second = listen_into(path, second_inbox);  // took the path over
  first.reset();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(handover(path, build_handoff_message("/", {"nb"})), "sent");
  EXPECT_TRUE(second_inbox.wait_for(1, 0));
}

TEST_F(Handover, StopsWhileASenderHoldsTheConnectionOpen) {
  const std::string path = dir_ + "/app_si.sock";
  Inbox inbox;
  auto listener = listen_into(path, inbox);
  int fd = connect_to(path);
  ASSERT_EQ(write(fd, "/", 1), 1);
  listener.reset();  // must not wait for the sender
  close(fd);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(Handover, OverLongAndStalledSendersAreDroppedAndTheNextIsHeard) {
  const std::string path = dir_ + "/app_si.sock";
  Inbox inbox;
  auto listener = listen_into(path, inbox);

  // Exactly the limit is heard; one byte more is not.
  std::string at_limit = build_handoff_message("/", {"nb", ""});
  at_limit += std::string(kMaxHandoffBytes - at_limit.size(), 'a');
  ASSERT_EQ(handover(path, at_limit), "sent");
  ASSERT_TRUE(inbox.wait_for(1, 0));
  EXPECT_EQ(inbox.messages[0].arguments[1].size(), kMaxHandoffBytes - build_handoff_message("/", {"nb", ""}).size());
  (void)send_handoff(path, at_limit + "a");  // may fail once the listener hangs up
  ASSERT_TRUE(inbox.wait_for(1, 1));
  EXPECT_EQ(inbox.errors[0], "the message is longer than 65536 bytes");

  // A sender that never closes is given up on, and the one after it is heard.
  int stalled = connect_to(path);
  ASSERT_EQ(write(stalled, "/", 1), 1);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(handover(path, build_handoff_message("/next", {"nb"})), "sent");
  ASSERT_TRUE(inbox.wait_for(2, 2));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(inbox.errors[1], "the sender did not finish its message in time");
  EXPECT_EQ(inbox.messages[1].working_directory, "/next");
  EXPECT_GE(waited, kHandoffTimeout - std::chrono::milliseconds(100));
  close(stalled);
}

TEST_F(Handover, CopiesStartingTogetherEndWithOneListener) {
  const std::string path = dir_ + "/app_si.sock";
  for (int round = 0; round < 20; ++round) {
    if (round % 2) leave_stale_socket(path);
    constexpr int kCopies = 6;
    std::vector<Inbox> inboxes(kCopies);
    std::vector<std::unique_ptr<HandoffListener>> listeners(kCopies);
    std::vector<std::string> results(kCopies);
    std::atomic<int> waiting{kCopies};
    std::vector<std::thread> copies;
    for (int i = 0; i < kCopies; ++i) {
      copies.emplace_back([&, i] {
        --waiting;
        while (waiting > 0) std::this_thread::yield();
        // As the service starts: under the lock, hand over or listen.
        StartLock lock(path);
        results[i] = handover(path, build_handoff_message("/", {"nb"}));
        if (results[i] == "no listener") listeners[i] = listen_into(path, inboxes[i]);
      });
    }
    for (auto& copy : copies) copy.join();
    int listening = 0, handed_over = 0;
    for (int i = 0; i < kCopies; ++i) {
      listening += listeners[i] != nullptr;
      handed_over += results[i] == "sent";
    }
    ASSERT_EQ(listening, 1) << "round " << round;
    ASSERT_EQ(handed_over, kCopies - 1) << "round " << round;
    for (int i = 0; i < kCopies; ++i) {
      if (listeners[i]) {
        EXPECT_TRUE(inboxes[i].wait_for(kCopies - 1, 0)) << "round " << round;
      }
    }
    listeners.clear();
  }
}

}  // namespace
}  // namespace nb
