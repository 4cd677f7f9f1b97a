// A small HTTP/1.1 server on 127.0.0.1 and a free port, standing in for the
// update server: each path answers with a fixed status, headers and body.
// One request per connection; a reply without Content-Length ends by closing.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nb::test {

// Answers HTTP requests on a free loopback port from a table of paths, so that a test can point a
// real client at it. One background thread accepts connections and serves each to its end before
// the next, while the test adds routes and reads the record of requests under a shared mutex.
// Routes can be set or replaced while the server runs.
struct Route {
  Route(int status = 200, std::string body = "", bool send_length = true)
      : status(status), body(std::move(body)), send_length(send_length) {}
  int status;
  std::string body;
  bool send_length;
  std::string content_length;  // sent instead of the true length when not empty
  bool endless = false;        // after the body, send data until the client hangs up
};

struct SeenRequest {
  std::string path;
  std::string head;  // request line and headers as received
};

class LoopbackServer {
 public:
  LoopbackServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the flag ends the serving loop, the join waits for it, and only then is the
  // socket closed that the thread polls.
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  std::string url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void route(const std::string& path, Route r) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(r);
  }
  std::vector<SeenRequest> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Bytes sent by endless routes so far.
  std::uint64_t endless_sent() const { return endless_sent_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // Waits 50 ms at most, so a set stop_ is noticed even when no connection comes in.
      if (::poll(&p, 1, 50) <= 0) continue;
      int client = ::accept(fd_, nullptr, nullptr);
      if (client >= 0) answer(client);
    }
  }

  void answer(int client) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    // Takes what stands between the first two spaces: "GET /a HTTP/1.1" gives /a. If the client
    // sent nothing, npos + 1 wraps to 0 and the path is empty.
    std::string path = head.substr(head.find(' ') + 1);
    path = path.substr(0, path.find(' '));
    Route r;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the reply goes out, so a client that has its answer finds its request in
      // seen().
      seen_.push_back({path, head});
      auto it = routes_.find(path);
      r = it != routes_.end() ? it->second : Route{404, "not found"};
    }
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " Whatever\r\nConnection: close\r\n";
    // A made-up length wins over the true one. Without it, endless routes and those with
    // send_length off name no length, and the client learns of the end by the close.
    if (!r.content_length.empty()) out += "Content-Length: " + r.content_length + "\r\n";
    else if (r.send_length && r.status != 204 && !r.endless)
      out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    out += "\r\n";
    if (r.status != 204) out += r.body;
    auto send_all = [&](const std::string& data) {
      for (size_t sent = 0; sent < data.size();) {
        // send may take only part of the data. MSG_NOSIGNAL turns a vanished client into an error
        // return instead of a SIGPIPE that would end the test program.
        ssize_t n = ::send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
      }
      return true;
    };
    bool open = send_all(out);
    const std::string filler(64 * 1024, '{');
    while (open && r.endless && !stop_) {
      open = send_all(filler);
      if (open) endless_sent_ += filler.size();
    }
    ::shutdown(client, SHUT_WR);
    // Reading on until the client closes keeps close() from meeting unread input, which can reset
    // the connection and lose the end of the reply.
    while (::recv(client, buf, sizeof buf, 0) > 0) {
    }
    ::close(client);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> endless_sent_{0};
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<SeenRequest> seen_;
  std::thread thread_;
};

}  // namespace nb::test
