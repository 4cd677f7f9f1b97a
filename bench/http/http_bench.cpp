// The page's HTTP path on the host (start, send, read body, with each answer
// encoded as JSON text as the bridge does) against a direct libcurl request,
// both to the same keep-alive loopback server in this process; then body
// streaming throughput. Prints a small table.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "host/services/http/http_service.h"
#include "host/shell/operation_table.h"

namespace {

using nb::json;
using Clock = std::chrono::steady_clock;

// HTTP/1.1 with keep-alive: "/small" answers 13 bytes, "/big?size=N" N bytes.
class Server {
 public:
  Server() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 64);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    std::thread([this] {
      for (;;) {
        int client = accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::thread([client] { serve(client); }).detach();
      }
    }).detach();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  static void serve(int client) {
    std::string buffer;
    std::vector<char> block(256 * 1024, 'x');
    char in[4096];
    for (;;) {
      auto end = buffer.find("\r\n\r\n");
      if (end == std::string::npos) {
        ssize_t n = read(client, in, sizeof in);
        if (n <= 0) break;
        buffer.append(in, static_cast<std::size_t>(n));
        continue;
      }
      std::string head = buffer.substr(0, end);
      buffer.erase(0, end + 4);
      std::size_t size = 13;
      if (auto at = head.find("size="); at != std::string::npos) size = std::stoull(head.substr(at + 5));
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                          std::to_string(size) + "\r\n\r\n";
      if (size <= 4096) reply.append(size, 'x'), size = 0;  // one write: no delayed-ACK stall
      if (write(client, reply.data(), reply.size()) < 0) break;
      while (size > 0) {
        std::size_t part = std::min(size, block.size());
        ssize_t n = write(client, block.data(), part);
        if (n <= 0) break;
        size -= static_cast<std::size_t>(n);
      }
    }
    close(client);
  }
  int listener_ = -1;
  int port_ = 0;
};

class Bridge {
 public:
  explicit Bridge(nb::HttpSettings settings) : service_(nb::make_http_service(std::move(settings))) {
    service_->register_operations(table_);
  }
  json call(const std::string& name, const json& args) {
    std::promise<json> promise;
    auto future = promise.get_future();
    nb::Reply reply([&promise](nb::Outcome<nb::json> outcome) {
      if (outcome) {
        json answer = std::move(*outcome);
        (void)answer.dump();  // the bridge sends every answer as JSON text
        promise.set_value(std::move(answer));
      } else {
        promise.set_value(json{{"err", outcome.error()}});
      }
    });
    table_.find(name)->handler(args, nb::CallContext{"main", "nebulark://localhost/", {}}, std::move(reply));
    return future.get();
  }
  // Bytes of body received.
  std::size_t fetch(const std::string& url) {
    json config = {{"method", "GET"}, {"url", url}, {"headers", json::array()}};
    json rid = call("http_fetch_start", {{"clientConfig", config}});
    json head = call("http_fetch_send", {{"rid", rid}});
    std::size_t received = 0;
    for (;;) {
      json chunk = call("http_fetch_read_body", {{"rid", head["rid"]}});
      if (!chunk.is_array() || (chunk.size() == 1 && chunk[0] == 1)) return received;
      received += chunk.size() - 1;
    }
  }

 private:
  nb::OperationTable table_;
  std::unique_ptr<nb::Service> service_;
};

std::size_t discard(char*, std::size_t size, std::size_t count, void* total) {
  *static_cast<std::size_t*>(total) += size * count;
  return size * count;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Server server;
  auto dir = std::filesystem::temp_directory_path() / ("nb-bench-http-" + std::to_string(getpid()));
  Bridge bridge(nb::HttpSettings{{"http://127.0.0.1:*/*"}, dir / ".cookies", "NebularkCompanion/bench"});
  CURL* easy = curl_easy_init();
  std::size_t direct_bytes = 0;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &direct_bytes);
  auto direct = [&](const std::string& url) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_perform(easy);
  };

  constexpr int kRequests = 500;
  const std::string small = server.url("/small");
  bridge.fetch(small);  // warm both connections
  direct(small);
  auto start = Clock::now();
  for (int i = 0; i < kRequests; ++i) bridge.fetch(small);
  double bridge_us = seconds_since(start) * 1e6 / kRequests;
  start = Clock::now();
  for (int i = 0; i < kRequests; ++i) direct(small);
  double direct_us = seconds_since(start) * 1e6 / kRequests;

  constexpr std::size_t kBig = 100u * 1024 * 1024;
  const std::string big = server.url("/big?size=" + std::to_string(kBig));
  start = Clock::now();
  std::size_t streamed = bridge.fetch(big);
  double bridge_mbs = static_cast<double>(streamed) / (1024 * 1024) / seconds_since(start);
  direct_bytes = 0;
  start = Clock::now();
  direct(big);
  double direct_mbs = static_cast<double>(direct_bytes) / (1024 * 1024) / seconds_since(start);
  curl_easy_cleanup(easy);
  std::filesystem::remove_all(dir);

  std::printf("%-40s %12s %12s %8s\n", "measure", "host calls", "libcurl", "ratio");
  std::printf("%-40s %12.1f %12.1f %8.2f\n", "small GET, mean per request (us)", bridge_us, direct_us,
              bridge_us / direct_us);
  std::printf("%-40s %12.1f %12.1f %8.2f\n", "100 MiB body, throughput (MiB/s)", bridge_mbs, direct_mbs,
              bridge_mbs / direct_mbs);
  return streamed == kBig ? 0 : 1;
}
