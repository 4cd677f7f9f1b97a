// A small HTTP/1.1 server on 127.0.0.1 and a free port, for tests and
// benchmarks in this process: each path (query left off) answers with a fixed
// reply or with what a handler makes of the request. One thread per
// connection. By default one request per connection, and a reply without
// Content-Length ends by closing; with keep_alive, a connection takes request
// after request (every reply then says its length). With second_address it
// also listens on 127.0.0.2, same port, so a test can tell that nothing was
// sent to an address it must not reach.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nb::test {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct Route {
  Route(int status = 200, std::string body = "", bool send_length = true)
      : status(status), body(std::move(body)), send_length(send_length) {}
  int status;
  std::string body;
  bool send_length;
  HeaderPairs headers;         // sent as given, bytes and all
  std::string content_length;  // sent instead of the true length when not empty
  bool endless = false;        // after the body, send data until the client hangs up
  std::uint64_t filler = 0;    // after the body, this many bytes 0, 1, ... 255, 0, ... (counted in the length)
};

struct SeenRequest {
  std::string method;
  std::string path;           // the request target, query included
  std::string head;           // request line and headers as received
  HeaderPairs headers;        // as received, in order
  std::string body;           // as long as its Content-Length says
  std::string local_address;  // the address it came to: "127.0.0.1" or "127.0.0.2"

  // The query parameter `key`, percent-decoded; empty when absent.
  std::string query(const std::string& key) const {
    auto at = path.find('?');
    while (at != std::string::npos) {
      auto end = path.find('&', at + 1);
      auto pair = path.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      if (pair.compare(0, key.size() + 1, key + "=") == 0) return percent_decoded(pair.substr(key.size() + 1));
      at = end;
    }
    return "";
  }

 private:
  static std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += text[i] == '+' ? ' ' : text[i];
      }
    }
    return out;
  }
};

struct LoopbackOptions {
  bool keep_alive = false;
  bool second_address = false;  // also 127.0.0.2
};

class LoopbackServer {
 public:
  using Handler = std::function<Route(const SeenRequest&)>;

  explicit LoopbackServer(LoopbackOptions options = {}) : keep_alive_(options.keep_alive) {
    listen_on(INADDR_LOOPBACK);
    if (options.second_address) listen_on(INADDR_LOOPBACK + 1);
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
    for (const pollfd& p : listening_) ::close(p.fd);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "", const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + path;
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
  // The first address picks a free port; the second takes the same one.
  void listen_on(in_addr_t address) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(address);
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
      ::close(fd);
      throw std::runtime_error("the loopback server cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listening_.push_back({fd, POLLIN, 0});
  }

  void serve() {
    while (!stop_) {
      if (::poll(listening_.data(), listening_.size(), 50) <= 0) continue;
      for (pollfd& p : listening_) {
        if (!(p.revents & POLLIN)) continue;
        sockaddr_in local{};
        socklen_t len = sizeof local;
        int client = ::accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &len);
        char address[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &local.sin_addr, address, sizeof address);
        int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard lock(mutex_);
        clients_.insert(client);
        connections_.emplace_back([this, client, address = std::string(address)] { converse(client, address); });
      }
    }
  }

  void converse(int client, const std::string& address) {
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
      SeenRequest request = parse_head(buffer.substr(0, end + 4));
      request.local_address = address;
      buffer.erase(0, end + 4);
      const std::size_t length = body_length(request.headers);
      while (buffer.size() < length) {
        ssize_t n = ::recv(client, in, sizeof in, 0);
        if (n <= 0) break;
        buffer.append(in, static_cast<size_t>(n));
      }
      request.body = buffer.substr(0, length);
      buffer.erase(0, std::min(length, buffer.size()));
      open = answer(client, std::move(request)) && keep_alive_;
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

  static SeenRequest parse_head(std::string head) {
    SeenRequest request;
    request.head = std::move(head);
    const std::string& text = request.head;
    auto line_end = text.find("\r\n");
    auto first = text.find(' ');
    auto second = text.find(' ', first + 1);
    request.method = text.substr(0, first);
    request.path = text.substr(first + 1, std::min(second, line_end) - first - 1);
    for (auto at = line_end + 2; at < text.size();) {
      auto end = text.find("\r\n", at);
      if (end == std::string::npos || end == at) break;
      auto colon = text.find(':', at);
      if (colon != std::string::npos && colon < end) {
        auto value = text.find_first_not_of(' ', colon + 1);
        request.headers.emplace_back(text.substr(at, colon - at),
                                     value < end ? text.substr(value, end - value) : "");
      }
      at = end + 2;
    }
    return request;
  }

  static std::size_t body_length(const HeaderPairs& headers) {
    for (const auto& [name, value] : headers)
      if (::strcasecmp(name.c_str(), "content-length") == 0) return std::stoul(value);
    return 0;
  }

  // The route: the path without its query, and without scheme and host when
  // the request came as to a proxy ("GET http://host/path").
  static std::string route_key(std::string path) {
    path = path.substr(0, path.find('?'));
    if (path.compare(0, 7, "http://") == 0) {
      auto slash = path.find('/', 7);
      path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    return path;
  }

  // Sends one reply; false once the connection cannot go on.
  bool answer(int client, SeenRequest request) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(request);
      auto it = routes_.find(route_key(request.path));
      if (it != routes_.end()) handler = it->second;
    }
    Route r = handler ? handler(request) : Route{404, "not found"};
    const bool no_body = r.status == 204 || r.status == 304;
    const bool close_after = !keep_alive_ || r.endless || !r.send_length;
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " Whatever\r\n";
    if (close_after) out += "Connection: close\r\n";
    for (const auto& [name, value] : r.headers) out += name + ": " + value + "\r\n";
    if (!r.content_length.empty()) out += "Content-Length: " + r.content_length + "\r\n";
    else if (r.send_length && !no_body && !r.endless)
      out += "Content-Length: " + std::to_string(r.body.size() + r.filler) + "\r\n";
    out += "\r\n";
    const bool send_body = !no_body && request.method != "HEAD";
    if (send_body) out += r.body;
    if (!send_all(client, out.data(), out.size())) return false;  // head and small body in one write
    if (!send_body) return !close_after;

    static const std::string block = [] {
      std::string cycle;
      for (int i = 0; i < 256 * 1024; ++i) cycle += static_cast<char>(i % 256);
      return cycle;
    }();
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
  int port_ = 0;
  std::vector<pollfd> listening_;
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
