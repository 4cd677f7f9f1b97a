// Test helpers: the loopback test server's routes, and a client that calls
// the HTTP service's registered operations the way the bridge does (as the
// page at the app origin) and waits for their answers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/services/http/http_service.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/registered_operations.h"

namespace nb::http::fixtures {

// The loopback server's routes for these tests. It listens on 127.0.0.2
// too, an address outside the allow-list, so a test can check that nothing
// was sent there.
inline void add_test_routes(nb::test::LoopbackServer& server) {
  using nb::test::Route;
  using nb::test::SeenRequest;
  server.route("/echo", [](const SeenRequest& request) {
    json headers = json::array();
    for (const auto& [name, value] : request.headers) headers.push_back({name, value});
    json seen = {{"method", request.method}, {"path", request.path}, {"headers", headers}, {"body", request.body}};
    Route r(200, seen.dump(-1, ' ', false, json::error_handler_t::replace));
    r.headers = {{"Content-Type", "application/json"}};
    return r;
  });
  server.route("/redirect", [](const SeenRequest& request) {
    const std::string n = request.query("n");
    const int hops = n.empty() ? 1 : std::stoi(n);
    Route r(302, "moved");
    r.headers = {{"Location", hops <= 1 ? "/echo" : "/redirect?n=" + std::to_string(hops - 1)}};
    return r;
  });
  // The Location sent as given (raw bytes allowed), with the given code.
  server.route("/redirect-to", [](const SeenRequest& request) {
    const std::string code = request.query("code");
    Route r(code.empty() ? 302 : std::stoi(code), "moved");
    r.headers = {{"Location", request.query("to")}};
    return r;
  });
  server.route("/status/204", Route(204));
  server.route("/status/500", Route(500, "boom"));
  server.route("/empty", Route(200));
  Route odd(200);
  odd.headers = {{"Set-Cookie", "a=1; Path=/"}, {"X-Fine", "caf\xc3\xa9"}, {"X-Bin", "\xff\xfe"}};
  server.route("/odd-headers", odd);
  Route cookie(200, "ok");
  cookie.headers = {{"Set-Cookie", "nbsession=abc123; Path=/; Max-Age=3600"}};
  server.route("/set-cookie", cookie);
  server.route("/slow-head", [](const SeenRequest&) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return Route(200, "late");
  });
  // Answers once 50 requests wait here at the same time.
  struct Gathering {
    std::mutex mutex;
    std::condition_variable all_here;
    int waiting = 0;
  };
  server.route("/together", [gathering = std::make_shared<Gathering>()](const SeenRequest&) {
    std::unique_lock lock(gathering->mutex);
    if (++gathering->waiting >= 50) gathering->all_here.notify_all();
    const bool together = gathering->all_here.wait_for(lock, std::chrono::seconds(20),
                                                       [&] { return gathering->waiting >= 50; });
    return together ? Route(200, "together") : Route(503, "alone");
  });
  Route endless(200, "", false);
  endless.endless = true;
  server.route("/endless", endless);
  server.route("/big", [](const SeenRequest& request) {
    Route big(200);
    big.filler = std::stoull(request.query("size"));
    return big;
  });
}

// Nothing reached the address outside the allow-list.
inline void expect_nothing_sent_off_the_list(nb::test::LoopbackServer& server) {
  for (const auto& seen : server.seen()) EXPECT_NE(seen.local_address, "127.0.0.2") << seen.head;
}

struct Answer {
  std::optional<json> ok;
  std::optional<std::string> error;
};

// Everything one request came to, read to the end.
struct Fetched {
  std::optional<std::string> error;  // of start or send
  json head;
  std::string body;
  std::vector<json> chunks;  // as the reads returned them
  std::optional<std::string> read_error;
};

class ServiceClient {
 public:
  explicit ServiceClient(HttpSettings settings) : service_(make_http_service(std::move(settings))) {
    service_->register_operations(table_);
  }

  std::future<Answer> call_async(const std::string& name, const json& args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    Reply reply([promise](Outcome<json> outcome) {
      Answer answer;
      if (outcome) answer.ok = std::move(*outcome);
      else answer.error = outcome.error();
      promise->set_value(std::move(answer));
    });
    const auto* handler = table_.find(name);
    if (!handler) throw std::runtime_error("no operation " + name);
    (*handler)(args, CallContext{"main", "nebulark://localhost/index.html", {}}, std::move(reply));
    return future;
  }

  Answer call(const std::string& name, const json& args) {
    auto future = call_async(name, args);
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      throw std::runtime_error(name + " did not answer");
    }
    return future.get();
  }

  Fetched fetch(const json& config) {
    Fetched result;
    auto started = call("http_fetch_start", {{"clientConfig", config}});
    if (started.error) {
      result.error = started.error;
      return result;
    }
    auto sent = call("http_fetch_send", {{"rid", *started.ok}});
    if (sent.error) {
      result.error = sent.error;
      return result;
    }
    result.head = *sent.ok;
    for (int guard = 0; guard < 100000; ++guard) {
      auto chunk = call("http_fetch_read_body", {{"rid", result.head["rid"]}});
      if (chunk.error) {
        result.read_error = chunk.error;
        break;
      }
      result.chunks.push_back(*chunk.ok);
      const json& bytes = *chunk.ok;
      if (bytes.size() == 1 && bytes[0] == 1) break;
      for (std::size_t i = 0; i + 1 < bytes.size(); ++i) result.body.push_back(static_cast<char>(bytes[i].get<int>()));
    }
    return result;
  }

  Service& service() { return *service_; }
  void stop() { service_.reset(); }

 private:
  test::RegisteredOperations table_;
  std::unique_ptr<Service> service_;
};

// Header pairs as the page sends them: [[name, value], ...].
inline json header_pairs(std::initializer_list<std::pair<std::string, std::string>> pairs) {
  json list = json::array();
  for (const auto& [name, value] : pairs) list.push_back(json::array({name, value}));
  return list;
}

// The allow-list of a build whose game web site is https://nebulark.example.
inline std::vector<std::string> test_allow_list() {
  return {"http://localhost:*/*", "http://127.0.0.1:*/*", "http://192.168.*.*:*/*", "http://10.*.*.*:*/*",
          "https://nebulark.example/*", "https://*.nebulark.example/*"};
}

}  // namespace nb::http::fixtures
