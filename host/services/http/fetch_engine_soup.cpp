// The course of each page request: the first hop, every redirect the hop
// rule allows, and the head of the final answer handed to the page (its
// body is fetch_body_soup.cpp's); the public calls that start, send and
// cancel requests.
#include "host/services/http/fetch_engine.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "host/services/http/header_rules.h"
#include "host/services/http/message_soup.h"
#include "host/services/http/proxy_route.h"
#include "host/services/http/reason_phrase.h"
#include "host/services/http/session_soup.h"

namespace nb::http {

FetchEngine::FetchEngine(CookieJar& jar) : jar_(jar), worker_([this] { stop_all(); }) {}

FetchEngine::~FetchEngine() = default;

std::uint32_t FetchEngine::add_request(PreparedRequest request) {
  auto transfer = std::make_shared<Transfer>();
  transfer->engine = this;
  transfer->request = std::move(request);
  transfer->request_id = handles_.add_request(transfer);
  return transfer->request_id;
}

void FetchEngine::send(std::uint32_t rid, Reply reply) {
  TransferPtr transfer = handles_.claim_request(rid);
  if (!transfer) return reply.error("invalid request handle " + std::to_string(rid));
  // The system's proxy settings as they are now, read on the caller's thread.
  const Environment environment = [](const char* name) { return static_cast<const char*>(std::getenv(name)); };
  transfer->route = transfer->request.proxy ? page_proxy_route(*transfer->request.proxy, environment)
                                            : environment_proxy_route(environment);
  worker_.post([this, transfer, reply = std::move(reply)]() mutable {
    transfer->send_reply = std::move(reply);
    if (transfer->cancelled) return transfer->send_reply.error(std::string(kCanceled));
    begin(transfer);
  });
}

void FetchEngine::read_body(std::uint32_t rid, Reply reply) {
  TransferPtr transfer = handles_.find_body(rid);
  if (!transfer) return reply.error("invalid response body handle " + std::to_string(rid));
  worker_.post([this, transfer, reply = std::move(reply)]() mutable {
    if (!transfer->read_reply.answered()) return reply.error("a read of this body is already waiting");
    transfer->read_reply = std::move(reply);
    pump(transfer);
  });
}

void FetchEngine::cancel(std::uint32_t rid, Reply reply) {
  TransferPtr transfer = handles_.take_request(rid);
  if (!transfer) return reply.error("invalid request handle " + std::to_string(rid));
  worker_.post([this, transfer] {
    transfer->cancelled = true;
    transfer->send_reply.error(std::string(kCanceled));
    detach(*transfer);
  });
  reply.ok();
}

void FetchEngine::cancel_body(std::uint32_t rid, Reply reply) {
  TransferPtr transfer = handles_.take_body(rid);
  if (!transfer) return reply.error("invalid response body handle " + std::to_string(rid));
  worker_.post([this, transfer] {
    transfer->body.closed = true;
    transfer->read_reply.error(std::string(kCanceled));
    detach(*transfer);
  });
  reply.ok();
}

void FetchEngine::stop_all() {
  stopping_ = true;
  auto remaining = active_;
  for (const auto& transfer : remaining) {
    transfer->send_reply.error(std::string(kCanceled));
    transfer->read_reply.error(std::string(kCanceled));
    transfer->cancelled = transfer->body.closed = true;
    detach(*transfer);
  }
  handles_.clear();
  system_session_.reset();
  page_session_.reset();
  // The cancelled calls still call back; they hold transfers until then.
  while (outstanding_ > 0) g_main_context_iteration(worker_.context(), TRUE);
}

std::shared_ptr<HttpSession> FetchEngine::session_for(const ProxyRoute& route, bool page_proxy) {
  // One session for the system's settings and one for the page's latest
  // proxy; a session whose settings are outdated lives on only while its
  // transfers do.
  auto& slot = page_proxy ? page_session_ : system_session_;
  if (!slot || slot->key() != route.key()) slot = std::make_shared<HttpSession>(route, jar_.jar());
  return slot;
}

void FetchEngine::begin(const TransferPtr& transfer) {
  Transfer& t = *transfer;
  if (t.request.local) {
    deliver_head(t);
    return;
  }
  // A call that came in while the engine stops starts nothing.
  if (stopping_) return t.send_reply.error(std::string(kCanceled));
  if (!t.request.target) return fail_send(t, "invalid URL: " + t.request.url);
  t.session = session_for(t.route, t.request.proxy.has_value());
  t.cancellable.reset(g_cancellable_new());
  if (t.request.connect_timeout_ms && *t.request.connect_timeout_ms > 0) {
    t.connect_timeout_ms = std::min<std::uint64_t>(*t.request.connect_timeout_ms, G_MAXUINT);
  }
  t.redirect_policy.limit = t.request.max_redirections.value_or(kDefaultRedirects);
  t.redirect_policy.scope = t.request.scope;
  active_.insert(transfer);
  start_hop(transfer, Hop{t.request.method, *t.request.target, true});
}

void FetchEngine::start_hop(const TransferPtr& transfer, Hop hop) {
  Transfer& t = *transfer;
  t.current.emplace();
  HopUnderWay& now = *t.current;
  now.hop = std::move(hop);
  const std::string& url = now.hop.url.href;
  now.message = make_message(now.hop.method, url, hop_headers(t.request.headers, *t.request.target, now.hop),
                             now.hop.body && t.request.data ? &*t.request.data : nullptr);
  if (!now.message) return fail_send(t, "invalid URL: " + url);
  // Should libsoup read the URL another way than the allow-list did, the
  // request goes nowhere.
  if (!targets(now.message.get(), now.hop.url)) return fail_send(t, "url not allowed on the configured scope: " + url);
  now.answer.watch(now.message.get(), t.cancellable.get());
  now.connection.watch(now.message.get());
  // Plain HTTP goes to an http proxy as it is; the proxy's credentials go
  // with it. Through an https proxy it goes in a tunnel, and they do not.
  if (now.hop.url.scheme == "http") {
    if (auto credentials = t.session->proxy_authorization(url)) {
      soup_message_headers_replace(soup_message_get_request_headers(now.message.get()), "Proxy-Authorization",
                                   credentials->c_str());
    }
  }

  // The connection is up once the request head is written.
  g_signal_connect(now.message.get(), "wrote-headers",
                   G_CALLBACK(+[](SoupMessage*, gpointer data) { static_cast<Transfer*>(data)->stop_connect_timer(); }),
                   &t);
  now.connect_timer.reset(g_timeout_source_new(static_cast<guint>(t.connect_timeout_ms)));
  g_source_set_callback(
      now.connect_timer.get(),
      +[](gpointer data) {
        TransferPtr keep = *static_cast<TransferPtr*>(data);
        keep->current->timed_out = true;
        g_cancellable_cancel(keep->cancellable.get());
        keep->stop_connect_timer();
        return G_SOURCE_REMOVE;
      },
      hold_transfer(transfer), +[](gpointer data) { release_transfer(data); });
  g_source_attach(now.connect_timer.get(), worker_.context());

  ++outstanding_;
  soup_session_send_async(
      t.session->get(), now.message.get(), G_PRIORITY_DEFAULT, t.cancellable.get(),
      +[](GObject* session, GAsyncResult* result, gpointer data) {
        TransferPtr transfer = release_transfer(data);
        FetchEngine& engine = *transfer->engine;
        --engine.outstanding_;
        GError* error = nullptr;
        GInputStream* stream = soup_session_send_finish(SOUP_SESSION(session), result, &error);
        engine.on_head(transfer, stream, error);
        if (error) g_error_free(error);
      },
      hold_transfer(transfer));
}

void FetchEngine::on_head(const TransferPtr& transfer, GInputStream* stream, const GError* error) {
  Transfer& t = *transfer;
  t.stop_connect_timer();
  t.body.stream.reset(stream);
  if (t.detached) return detach(t);  // closes what came too late
  HopUnderWay& now = *t.current;
  if (error && now.answer.withheld()) {
    t.body.ended = true;  // a head whose body libsoup would have gathered
  } else if (error) {
    if (now.timed_out) {
      return fail_send(t, "Connection timed out after " + std::to_string(t.connect_timeout_ms) + " milliseconds");
    }
    return fail_send(t, now.connection.failure_text(now.message.get(), error));
  }
  if (auto refused = now.connection.refusal(now.message.get())) return fail_send(t, *refused);
  jar_.save_if_changed();
  const long status = soup_message_get_status(now.message.get());
  NextHop next = next_hop(now.hop, status, location_of(now.message.get()), t.redirects, t.redirect_policy);
  if (auto* refusal = std::get_if<Refusal>(&next)) return fail_send(t, refusal->text);
  if (auto* hop = std::get_if<Hop>(&next)) return follow(transfer, std::move(*hop));
  if (!deliver_head(t)) detach(t);
}

// The hop rule has checked the next hop before anything is sent to it.
void FetchEngine::follow(const TransferPtr& transfer, Hop next) {
  Transfer& t = *transfer;
  // The redirect's own body is read to its end in the background, so its
  // connection can serve again.
  ++outstanding_;
  g_input_stream_close_async(
      t.body.stream.get(), G_PRIORITY_DEFAULT, t.cancellable.get(),
      +[](GObject* stream, GAsyncResult* result, gpointer engine) {
        --static_cast<FetchEngine*>(engine)->outstanding_;
        g_input_stream_close_finish(G_INPUT_STREAM(stream), result, nullptr);
      },
      this);
  t.body.stream.reset();
  ++t.redirects;
  HopUnderWay& now = *t.current;
  g_signal_handlers_disconnect_by_data(now.message.get(), &t);
  now.answer.unwatch(now.message.get());
  now.connection.unwatch(now.message.get());
  start_hop(transfer, std::move(next));
}

// Turns the request handle into a body handle and answers the send. False
// when the request was cancelled meanwhile (the cancel wins).
bool FetchEngine::deliver_head(Transfer& t) {
  if (t.head_delivered) return true;
  auto body_id = handles_.open_body(t.request_id);
  if (!body_id) {
    t.cancelled = true;
    t.send_reply.error(std::string(kCanceled));
    return false;
  }
  t.body_id = *body_id;
  t.head_delivered = true;

  long status = 200;
  std::string url = t.request.url;
  json headers = json::array();
  if (t.request.local) {
    headers.push_back({"content-type", t.request.local->media_type});
  } else {
    SoupMessage* message = t.current->message.get();
    status = soup_message_get_status(message);
    url = t.current->hop.url.href;
    headers = response_headers(message);
  }
  t.send_reply.ok(json{{"status", status},
                       {"statusText", reason_phrase(status)},
                       {"url", url},
                       {"headers", std::move(headers)},
                       {"rid", t.body_id}});
  return true;
}

void FetchEngine::fail_send(Transfer& t, const std::string& failure) {
  const bool still_pending = handles_.erase_request(t.request_id);
  t.send_reply.error(still_pending ? failure : std::string(kCanceled));
  detach(t);
}

// Lets go of the transfer's network side. A body not read to its end is
// closed with its connection: the cancelled close does not read the rest.
void FetchEngine::detach(Transfer& t) {
  t.detached = true;
  t.stop_connect_timer();
  if (t.cancellable && !t.body.ended) g_cancellable_cancel(t.cancellable.get());
  if (t.body.stream) {
    g_input_stream_close(t.body.stream.get(), t.cancellable.get(), nullptr);
    t.body.stream.reset();
  }
  if (t.current && t.current->message) {
    SoupMessage* message = t.current->message.get();
    g_signal_handlers_disconnect_by_data(message, &t);
    t.current->answer.unwatch(message);
    t.current->connection.unwatch(message);
    t.current->message.reset();
  }
  t.session.reset();
  auto it = std::find_if(active_.begin(), active_.end(), [&t](const TransferPtr& p) { return p.get() == &t; });
  if (it != active_.end()) active_.erase(it);
}

}  // namespace nb::http
