// One blocking GET with libcurl, for the update check and the download:
// TLS checks on, redirects followed, the system's proxy settings unless told
// otherwise. Run it off the main thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/services/updater/outcome.h"

namespace nb::updater {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RequestSettings {
  HeaderList headers;                               // extra request headers
  std::optional<std::chrono::milliseconds> timeout;  // whole request; none by default
  std::optional<std::string> proxy;                 // used for every scheme
  bool proxy_off = false;                           // no proxy at all
  std::string user_agent = "nebulark-updater/1";
};

struct ResponseHead {
  long status = 0;
  HeaderList headers;  // of the final response, names as sent

  // The first value of header `name` (case-insensitive), if any.
  const std::string* header(std::string_view name) const;
};

// Called with the final response's head before its first body chunk; returns
// false to stop the transfer (the body is then not read).
using HeadCheck = std::function<bool(const ResponseHead&)>;
using ChunkSink = std::function<void(std::string_view chunk)>;

// Sends GET `url` with `settings.headers`, adding "Accept: <accept>" when
// they carry no Accept header. Fails only when the transfer fails (or a
// HeadCheck stopped it); any status is a success here.
Outcome<ResponseHead> http_get(const std::string& url, const RequestSettings& settings,
                               std::string_view accept, const HeadCheck& check_head,
                               const ChunkSink& on_chunk);

// "404 Not Found".
std::string status_text(long status);

bool has_header(const HeaderList& headers, std::string_view name);

}  // namespace nb::updater
