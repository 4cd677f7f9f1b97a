// A small HTTP/1.1 server on 127.0.0.1 and a free port, for tests and
// benchmarks in this process: each path (query left off) answers with a fixed
// reply or with what a handler makes of the request. One thread per
// connection. By default one request per connection, and a reply without
// Content-Length ends by closing; with keep_alive, a connection takes request
// after request (every reply then says its length).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nb::test {

struct Route {
  Route(int status = 200, std::string body = "", bool send_length = true)
      : status(status), body(std::move(body)), send_length(send_length) {}
  int status;
  std::string body;
  bool send_length;
  std::string content_length;  // sent instead of the true length when not empty
  bool endless = false;        // after the body, send data until the client hangs up
  std::uint64_t filler = 0;    // after the body, this many bytes of filler (counted in the length)
};

struct SeenRequest {
  std::string path;  // the request target, query included
  std::string head;  // request line and headers as received
};

class LoopbackServer {
 public:
  using Handler = std::function<Route(const SeenRequest&)>;

  explicit LoopbackServer(bool keep_alive = false) : keep_alive_(keep_alive) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    {
      std::lock_guard lock(mutex_);
      for (int client : clients_) ::shutdown(client, SHUT_RDWR);  // wakes idle keep-alive connections
    }
    for (std::thread& t : connections_) t.join();
    ::close(fd_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void route(const std::string& path, Route r) {
    route(path, [r = std::move(r)](const SeenRequest&) { return r; });
  }
  void route(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
  }
  std::vector<SeenRequest> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Filler bytes sent by endless routes so far.
  std::uint64_t endless_sent() const { return endless_sent_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      int on = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      std::lock_guard lock(mutex_);
      clients_.insert(client);
      connections_.emplace_back([this, client] { converse(client); });
    }
  }

  void converse(int client) {
    std::string buffer;
    char in[4096];
    bool open = true;
    while (open && !stop_) {
      auto end = buffer.find("\r\n\r\n");
      if (end == std::string::npos) {
        ssize_t n = ::recv(client, in, sizeof in, 0);
        if (n <= 0) break;
        buffer.append(in, static_cast<size_t>(n));
        continue;
      }
      std::string head = buffer.substr(0, end + 4);
      buffer.erase(0, end + 4);
      open = answer(client, head) && keep_alive_;
    }
    ::shutdown(client, SHUT_WR);
    while (::recv(client, in, sizeof in, 0) > 0) {
    }
    {
      std::lock_guard lock(mutex_);
      clients_.erase(client);
    }
    ::close(client);
  }

  // Sends one reply; false once the connection cannot go on.
  bool answer(int client, const std::string& head) {
    std::string path = head.substr(head.find(' ') + 1);
    path = path.substr(0, path.find(' '));
    SeenRequest request{path, head};
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(request);
      auto it = routes_.find(path.substr(0, path.find('?')));
      if (it != routes_.end()) handler = it->second;
    }
    Route r = handler ? handler(request) : Route{404, "not found"};
    const bool close_after = !keep_alive_ || r.endless || !r.send_length;
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " Whatever\r\n";
    if (close_after) out += "Connection: close\r\n";
    if (!r.content_length.empty()) out += "Content-Length: " + r.content_length + "\r\n";
    else if (r.send_length && r.status != 204 && !r.endless)
      out += "Content-Length: " + std::to_string(r.body.size() + r.filler) + "\r\n";
    out += "\r\n";
    if (r.status != 204) out += r.body;
    if (!send_all(client, out.data(), out.size())) return false;  // head and small body in one write

    static const std::string block(256 * 1024, 'x');
    for (std::uint64_t left = r.filler; left > 0;) {
      std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
      if (!send_all(client, block.data(), part)) return false;
      left -= part;
    }
    const std::string endless(64 * 1024, '{');
    while (r.endless && !stop_) {
      if (!send_all(client, endless.data(), endless.size())) return false;
      endless_sent_ += endless.size();
    }
    return !close_after;
  }

  static bool send_all(int client, const char* data, std::size_t size) {
    for (std::size_t sent = 0; sent < size;) {
      ssize_t n = ::send(client, data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  const bool keep_alive_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> endless_sent_{0};
  std::mutex mutex_;
  std::map<std::string, Handler> routes_;
  std::vector<SeenRequest> seen_;
  std::set<int> clients_;
  std::vector<std::thread> connections_;
  std::thread thread_;
};

}  // namespace nb::test
