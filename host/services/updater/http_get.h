// One blocking GET for the update check and the download, with libsoup:
// certificate checks on, redirects followed (at most 10, and never from https
// to anything else), proxies from the environment as libcurl read them, the
// connect and slow-transfer limits of update_limits.h, and a cap on the body.
// Nothing is sent beyond Host, User-Agent and Accept (no Accept-Encoding: a
// body arrives as the server sends it, so the cap counts what is received).
// Run it off the main thread: it runs its own main context while it waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/base/outcome.h"
#include "host/services/updater/update_limits.h"

namespace nb::updater {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RequestSettings {
  std::string user_agent = "nebulark-updater/1";
  // The program keeps update_limits.h's; tests shorten them.
  std::chrono::seconds connect_timeout = kConnectTimeout;
  std::uint64_t low_speed_bytes_per_second = kLowSpeedBytesPerSecond;
  std::chrono::seconds low_speed_time = kLowSpeedTime;
};

struct ResponseHead {
  long status = 0;
  HeaderList headers;  // of the final response, in order (libsoup may change a name's case)

  // The first value of header `name` (case-insensitive), if any.
  const std::string* header(std::string_view name) const;
};

// Called with the final response's head before its first body chunk; returns
// false to stop the transfer (the body is then not read).
using HeadCheck = std::function<bool(const ResponseHead&)>;
using ChunkSink = std::function<void(std::string_view chunk)>;

// The most body bytes a call takes, and the text it fails with beyond that.
struct BodyLimit {
  std::uint64_t max_bytes;
  std::string too_large;
};

// Sends GET `url` with "Accept: <accept>". Fails when the transfer fails or the body
// (announced or received) passes `limit`; a HeadCheck that stops the
// transfer is not a failure. Any status is a success here.
Outcome<ResponseHead> http_get(const std::string& url, const RequestSettings& settings,
                               std::string_view accept, const BodyLimit& limit,
                               const HeadCheck& check_head, const ChunkSink& on_chunk);

// "404 Not Found", from the HTTP service's reason-phrase table.
std::string status_text(long status);

}  // namespace nb::updater
