// The page's HTTP path on the host (start, send, read body, with each answer
// encoded as JSON text as the bridge does) against a direct libcurl request,
// both to the same keep-alive loopback server in this process; then body
// streaming throughput. Prints a small table.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "host/services/http/http_service.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/registered_operations.h"

namespace {

using nb::json;
using Clock = std::chrono::steady_clock;

// HTTP/1.1 with keep-alive: "/small" answers 13 bytes, "/big?size=N" N bytes.
void add_bench_routes(nb::test::LoopbackServer& server) {
  server.route("/small", nb::test::Route(200, std::string(13, 'x')));
  server.route("/big", [](const nb::test::SeenRequest& request) {
    nb::test::Route big(200);
    // The wanted size travels in the query string. std::stoull throws when the text does not begin
    // with a number, so a request for "/big" has to carry one, as main's does.
    big.filler = std::stoull(request.query("size"));
    return big;
  });
}

// Drives the HTTP service through its registered operations, with no web view, and turns their
// callback replies into plain blocking calls.
class Bridge {
 public:
  explicit Bridge(nb::HttpSettings settings) : service_(nb::make_http_service(std::move(settings))) {
    service_->register_operations(table_);
  }
  // The reply callback fulfils a promise on this stack frame, and get() blocks until it has done
  // so, which keeps the captured reference valid. There is no time-out. The name must be a
  // registered one, because the lookup result is dereferenced at once.
  json call(const std::string& name, const json& args) {
    std::promise<json> promise;
    auto future = promise.get_future();
    nb::Reply reply([&promise](nb::Outcome<nb::json> outcome) {
      if (outcome) {
        json answer = std::move(*outcome);
        (void)answer.dump();  // the bridge sends every answer as JSON text
        promise.set_value(std::move(answer));
      } else {
        // An error is wrapped in an object, never an array, so fetch() takes it as the end of the
        // body instead of counting it.
        promise.set_value(json{{"err", outcome.error()}});
      }
    });
    (*table_.find(name))(args, nb::CallContext{"main", "nebulark://localhost/", {}}, std::move(reply));
    return future.get();
  }
  // Bytes of body received.
  std::size_t fetch(const std::string& url) {
    json config = {{"method", "GET"}, {"url", url}, {"headers", json::array()}};
    json rid = call("http_fetch_start", {{"clientConfig", config}});
    // Sending answers with a rid of its own. The body is read with that one, not with the rid from
    // http_fetch_start.
    json head = call("http_fetch_send", {{"rid", rid}});
    std::size_t received = 0;
    for (;;) {
      json chunk = call("http_fetch_read_body", {{"rid", head["rid"]}});
      // Two things end the loop: the one-element array [1], which marks the end of the body, and
      // an answer that is no array, such as a wrapped error.
      if (!chunk.is_array() || (chunk.size() == 1 && chunk[0] == 1)) return received;
      // One element of each chunk is not body data, so an array of 14 elements adds 13 bytes.
      received += chunk.size() - 1;
    }
  }

 private:
  // Declared before service_, so it is destroyed after it: the table the service registered into
  // outlives the service.
  nb::test::RegisteredOperations table_;
  std::unique_ptr<nb::Service> service_;
};

// libcurl's write callback: counts the bytes and drops them. It must return the full size, since
// libcurl treats any other count as a write error and aborts the transfer.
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
  nb::test::LoopbackServer server({.keep_alive = true});
  add_bench_routes(server);
  auto dir = std::filesystem::temp_directory_path() / ("nb-bench-http-" + std::to_string(getpid()));
  Bridge bridge(nb::HttpSettings{{"http://127.0.0.1:*/*"}, dir / ".cookies", "NebularkCompanion/bench"});
  // One handle serves every direct request, so libcurl can reuse its connection and the loop times
  // requests, not connects.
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
  // Mean in microseconds: 500 requests in 0.05 s give 0.05 * 1e6 / 500 = 100.
  double bridge_us = seconds_since(start) * 1e6 / kRequests;
  start = Clock::now();
  for (int i = 0; i < kRequests; ++i) direct(small);
  double direct_us = seconds_since(start) * 1e6 / kRequests;

  constexpr std::size_t kBig = 100u * 1024 * 1024;
  const std::string big = server.url("/big?size=" + std::to_string(kBig));
  start = Clock::now();
  std::size_t streamed = bridge.fetch(big);
  // Bytes to MiB per second: 104857600 bytes are 100 MiB, so a run of 0.5 s gives 200. The time
  // includes encoding each chunk as JSON text.
  double bridge_mbs = static_cast<double>(streamed) / (1024 * 1024) / seconds_since(start);
  // The counter still holds the small bodies from the warm-up and the timed loop, so it is cleared
  // before the big transfer.
  direct_bytes = 0;
  start = Clock::now();
  direct(big);
  double direct_mbs = static_cast<double>(direct_bytes) / (1024 * 1024) / seconds_since(start);
  curl_easy_cleanup(easy);
  std::filesystem::remove_all(dir);

  std::printf("%-40s %12s %12s %8s\n", "measure", "host calls", "libcurl", "ratio");
  // For this row a ratio above 1 means the host path is slower; for the throughput row below, a
  // ratio under 1 does.
  std::printf("%-40s %12.1f %12.1f %8.2f\n", "small GET, mean per request (us)", bridge_us, direct_us,
              bridge_us / direct_us);
  std::printf("%-40s %12.1f %12.1f %8.2f\n", "100 MiB body, throughput (MiB/s)", bridge_mbs, direct_mbs,
              bridge_mbs / direct_mbs);
  // The exit code reports whether the host path delivered the whole body; the direct byte count
  // only feeds the table.
  return streamed == kBig ? 0 : 1;
}
