// Test helpers: the loopback test server as a child process, and a client
// that calls the HTTP service's registered operations the way the bridge does
// (as the page at the app origin) and waits for their answers.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/services/http/http_service.h"
#include "tests/support/registered_operations.h"

namespace nb::http::testing {

class LoopbackServer {
 public:
  LoopbackServer() {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      ::close(out[0]);
      execl("/usr/bin/python3", "python3", NB_HTTP_TEST_SERVER, static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    if (!stream || std::fscanf(stream, "%d", &port_) != 1) throw std::runtime_error("test server did not start");
    std::fclose(stream);
  }
  ~LoopbackServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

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

}  // namespace nb::http::testing
