// One page request on its way through the fetch engine: the prepared
// request, the replies waiting for it, the hop under way on libsoup and the
// response body being read. Everything but the request and its route
// belongs to the engine's worker thread.
#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/glib_ptr.h"
#include "host/services/http/connection_watch_soup.h"
#include "host/services/http/hop_rule.h"
#include "host/services/http/proxy_route.h"
#include "host/services/http/request_record.h"
#include "host/services/http/unbuffered_answer_soup.h"
#include "host/shell/operation.h"

namespace nb::http {

class FetchEngine;
class HttpSession;

inline constexpr std::string_view kCanceled = "Request canceled";

// Connecting (name lookup, TCP, proxy, TLS) when the page sets no limit.
inline constexpr std::uint64_t kDefaultConnectTimeoutMs = 300'000;

// The hop being sent: its message and everything that watches it.
struct HopUnderWay {
  Hop hop;
  GObjectPtr<SoupMessage> message;
  UnbufferedAnswer answer;      // watches `message`
  ConnectionWatch connection;   // watches `message`
  GSourcePtr connect_timer;     // until the request head is written
  bool timed_out = false;       // the connect timer fired
};

// Where the response body stands.
struct BodyState {
  GObjectPtr<GInputStream> stream;
  std::vector<std::uint8_t> buffer;  // of the read under way
  std::size_t local_offset = 0;      // read so far of a data: URL's body
  bool ended = false;                // the last piece has been read
  bool closed = false;               // the body handle is gone
  std::optional<std::string> failure;  // met while gathering a piece, told at the next read
};

struct Transfer {
  FetchEngine* engine = nullptr;
  std::uint32_t request_id = 0;
  std::uint32_t body_id = 0;
  PreparedRequest request;
  ProxyRoute route;  // read when sent

  Reply send_reply;
  Reply read_reply;
  std::shared_ptr<HttpSession> session;
  GObjectPtr<GCancellable> cancellable;
  std::uint64_t connect_timeout_ms = kDefaultConnectTimeoutMs;
  RedirectPolicy redirect_policy;
  std::uint64_t redirects = 0;
  std::optional<HopUnderWay> current;

  BodyState body;
  bool head_delivered = false;  // the send has its response record
  bool cancelled = false;       // the send was cancelled
  bool detached = false;        // the network side is let go

  void stop_connect_timer() {
    if (current) current->connect_timer.reset();
  }
};

// Each asynchronous call holds the transfer until its callback has run.
inline gpointer hold_transfer(const std::shared_ptr<Transfer>& transfer) {
  return new std::shared_ptr<Transfer>(transfer);
}
inline std::shared_ptr<Transfer> release_transfer(gpointer held) {
  std::unique_ptr<std::shared_ptr<Transfer>> owner(static_cast<std::shared_ptr<Transfer>*>(held));
  return std::move(*owner);
}

}  // namespace nb::http
