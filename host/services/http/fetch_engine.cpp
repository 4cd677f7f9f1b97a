#include "host/services/http/fetch_engine.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "host/base/glib_ptr.h"
#include "host/services/http/connection_watch.h"
#include "host/services/http/header_rules.h"
#include "host/services/http/http_session.h"
#include "host/services/http/proxy_route.h"
#include "host/services/http/reason_phrase.h"
#include "host/services/http/redirect_rules.h"
#include "host/services/http/soup_request.h"
#include "host/services/http/unbuffered_answer.h"

namespace nb::http {

namespace {

constexpr std::string_view kCanceled = "Request canceled";
// Pieces handed to the page: whatever has arrived when the page asks, at
// most this much.
constexpr std::size_t kPieceSize = 64 * 1024;
// Connecting (name lookup, TCP, proxy, TLS) when the page sets no limit.
constexpr std::uint64_t kDefaultConnectTimeoutMs = 300'000;

json piece(const std::uint8_t* data, std::size_t length) {
  json bytes = json::array();
  auto& array = bytes.get_ref<json::array_t&>();
  array.reserve(length + 1);
  for (std::size_t i = 0; i < length; ++i) array.emplace_back(data[i]);
  array.emplace_back(0);  // a piece follows
  return bytes;
}

json end_of_body() { return json::array({1}); }

// The headers of one hop: the page's credentials only for the origin it
// asked for, and no body header once a redirect dropped the body.
HeaderList hop_headers(const HeaderList& headers, bool same_origin, bool body_dropped) {
  HeaderList kept;
  for (const auto& header : headers) {
    std::string name = ascii_lower(header.first);
    if (!same_origin && name == "authorization") continue;
    if (body_dropped && name == "content-length") continue;
    kept.push_back(header);
  }
  return kept;
}

}  // namespace

struct Transfer {
  FetchEngine* engine = nullptr;
  std::uint32_t request_id = 0;
  std::uint32_t body_id = 0;
  PreparedRequest request;
  ProxyRoute route;   // read when sent
  bool sent = false;  // under the table lock

  // Everything below belongs to the worker thread.
  Reply send_reply;
  Reply read_reply;
  std::shared_ptr<HttpSession> session;
  GObjectPtr<GCancellable> cancellable;
  GObjectPtr<SoupMessage> message;  // of the hop under way
  UnbufferedAnswer answer;          // watches `message`
  ConnectionWatch connection;       // watches `message`
  GObjectPtr<GInputStream> body;
  GSource* connect_timer = nullptr;
  bool timed_out = false;
  std::uint64_t connect_timeout_ms = kDefaultConnectTimeoutMs;

  // The hop under way.
  std::string method;
  std::string url;
  bool body_dropped = false;
  std::optional<RequestUrl> first;  // the URL the page asked for
  std::uint64_t redirects = 0;

  bool head_delivered = false;
  bool cancelled = false;
  bool ended = false;
  bool closed = false;
  bool detached = false;
  std::optional<std::string> failure;  // met while gathering a piece, told at the next read
  std::size_t local_offset = 0;
  std::vector<std::uint8_t> buffer;

  void stop_connect_timer() {
    if (!connect_timer) return;
    g_source_destroy(connect_timer);
    g_source_unref(connect_timer);
    connect_timer = nullptr;
  }
};

namespace {

using TransferPtr = std::shared_ptr<Transfer>;

// Each asynchronous call holds the transfer until its callback has run.
gpointer hold(const TransferPtr& transfer) { return new TransferPtr(transfer); }
TransferPtr release(gpointer held) {
  std::unique_ptr<TransferPtr> owner(static_cast<TransferPtr*>(held));
  return std::move(*owner);
}

}  // namespace

FetchEngine::FetchEngine(CookieJar& jar) : jar_(jar) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  worker_ = std::thread([this] { run(); });
}

FetchEngine::~FetchEngine() {
  post([this] { g_main_loop_quit(loop_); });
  worker_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

std::uint32_t FetchEngine::next_id_locked() {
  do {
    ++last_id_;
  } while (last_id_ == 0 || requests_.contains(last_id_) || bodies_.contains(last_id_));
  return last_id_;
}

std::uint32_t FetchEngine::add_request(PreparedRequest request) {
  auto transfer = std::make_shared<Transfer>();
  transfer->engine = this;
  transfer->request = std::move(request);
  std::lock_guard lock(table_mutex_);
  transfer->request_id = next_id_locked();
  requests_[transfer->request_id] = transfer;
  return transfer->request_id;
}

void FetchEngine::send(std::uint32_t rid, Reply reply) {
  TransferPtr transfer;
  {
    std::lock_guard lock(table_mutex_);
    auto it = requests_.find(rid);
    if (it != requests_.end() && !it->second->sent) {
      transfer = it->second;
      transfer->sent = true;
    }
  }
  if (!transfer) return reply.error("invalid request handle " + std::to_string(rid));
  // The system's proxy settings as they are now, read on the caller's thread.
  const Environment environment = [](const char* name) { return static_cast<const char*>(std::getenv(name)); };
  transfer->route = transfer->request.proxy ? page_proxy_route(*transfer->request.proxy, environment)
                                            : environment_proxy_route(environment);
  post([this, transfer, reply = std::move(reply)]() mutable {
    transfer->send_reply = std::move(reply);
    if (transfer->cancelled) return transfer->send_reply.error(std::string(kCanceled));
    begin(transfer);
  });
}

void FetchEngine::read_body(std::uint32_t rid, Reply reply) {
  TransferPtr transfer;
  {
    std::lock_guard lock(table_mutex_);
    if (auto it = bodies_.find(rid); it != bodies_.end()) transfer = it->second;
  }
  if (!transfer) return reply.error("invalid response body handle " + std::to_string(rid));
  post([this, transfer, reply = std::move(reply)]() mutable {
    if (!transfer->read_reply.answered()) return reply.error("a read of this body is already waiting");
    transfer->read_reply = std::move(reply);
    pump(transfer);
  });
}

FetchEngine::TransferPtr FetchEngine::take(HandleTable& table, std::uint32_t rid) {
  std::lock_guard lock(table_mutex_);
  auto it = table.find(rid);
  if (it == table.end()) return nullptr;
  TransferPtr transfer = std::move(it->second);
  table.erase(it);
  return transfer;
}

void FetchEngine::cancel(std::uint32_t rid, Reply reply) {
  TransferPtr transfer = take(requests_, rid);
  if (!transfer) return reply.error("invalid request handle " + std::to_string(rid));
  post([this, transfer] {
    transfer->cancelled = true;
    transfer->send_reply.error(std::string(kCanceled));
    detach(*transfer);
  });
  reply.ok();
}

void FetchEngine::cancel_body(std::uint32_t rid, Reply reply) {
  TransferPtr transfer = take(bodies_, rid);
  if (!transfer) return reply.error("invalid response body handle " + std::to_string(rid));
  post([this, transfer] {
    transfer->closed = true;
    transfer->read_reply.error(std::string(kCanceled));
    detach(*transfer);
  });
  reply.ok();
}

// Tasks run in the order posted; one idle source runs whatever is queued.
void FetchEngine::post(std::function<void()> task) {
  bool first;
  {
    std::lock_guard lock(task_mutex_);
    first = tasks_.empty();
    tasks_.push_back(std::move(task));
  }
  if (!first) return;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      +[](gpointer self) {
        static_cast<FetchEngine*>(self)->run_tasks();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(source, context_);
  g_source_unref(source);
}

void FetchEngine::run_tasks() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(task_mutex_);
    batch.swap(tasks_);
  }
  for (auto& task : batch) task();
}

void FetchEngine::run() {
  // libsoup runs its work in the thread-default context of the thread that
  // made the session.
  g_main_context_push_thread_default(context_);
  g_main_loop_run(loop_);
  stopping_ = true;

  auto remaining = active_;
  for (const auto& transfer : remaining) {
    transfer->send_reply.error(std::string(kCanceled));
    transfer->read_reply.error(std::string(kCanceled));
    transfer->cancelled = transfer->closed = true;
    detach(*transfer);
  }
  {
    std::lock_guard lock(table_mutex_);
    requests_.clear();
    bodies_.clear();
  }
  system_session_.reset();
  page_session_.reset();
  // The cancelled calls still call back; they hold transfers until then.
  while (outstanding_ > 0) g_main_context_iteration(context_, TRUE);
  g_main_context_pop_thread_default(context_);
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
  t.session = session_for(t.route, t.request.proxy.has_value());
  t.cancellable.reset(g_cancellable_new());
  t.method = t.request.method;
  t.url = t.request.url;
  t.first = parse_request_url(t.request.url);
  if (t.request.connect_timeout_ms && *t.request.connect_timeout_ms > 0) {
    t.connect_timeout_ms = std::min<std::uint64_t>(*t.request.connect_timeout_ms, G_MAXUINT);
  }
  active_.insert(transfer);
  start_hop(transfer);
}

void FetchEngine::start_hop(const TransferPtr& transfer) {
  Transfer& t = *transfer;
  auto parsed = parse_request_url(t.url);
  if (!parsed) return fail_send(t, "invalid URL: " + t.url);
  const bool same = t.first && same_origin(*t.first, *parsed);
  t.message = make_message(t.method, t.url, hop_headers(t.request.headers, same, t.body_dropped),
                           !t.body_dropped && t.request.data ? &*t.request.data : nullptr);
  if (!t.message) return fail_send(t, "invalid URL: " + t.url);
  // Should libsoup read the URL another way than the allow-list did, the
  // request goes nowhere.
  if (!targets(t.message.get(), *parsed)) return fail_send(t, "url not allowed on the configured scope: " + t.url);
  t.answer.watch(t.message.get(), t.cancellable.get());
  t.connection.watch(t.message.get());
  // Plain HTTP goes to an http proxy as it is; the proxy's credentials go
  // with it. Through an https proxy it goes in a tunnel, and they do not.
  if (t.url.starts_with("http:")) {
    if (auto credentials = t.session->proxy_authorization(t.url)) {
      soup_message_headers_replace(soup_message_get_request_headers(t.message.get()), "Proxy-Authorization",
                                   credentials->c_str());
    }
  }

  // The connection is up once the request head is written.
  g_signal_connect(t.message.get(), "wrote-headers",
                   G_CALLBACK(+[](SoupMessage*, gpointer data) { static_cast<Transfer*>(data)->stop_connect_timer(); }),
                   &t);
  t.connect_timer = g_timeout_source_new(static_cast<guint>(t.connect_timeout_ms));
  g_source_set_callback(
      t.connect_timer,
      +[](gpointer data) {
        TransferPtr keep = *static_cast<TransferPtr*>(data);
        keep->timed_out = true;
        g_cancellable_cancel(keep->cancellable.get());
        keep->stop_connect_timer();
        return G_SOURCE_REMOVE;
      },
      hold(transfer), +[](gpointer data) { release(data); });
  g_source_attach(t.connect_timer, context_);

  ++outstanding_;
  soup_session_send_async(
      t.session->get(), t.message.get(), G_PRIORITY_DEFAULT, t.cancellable.get(),
      +[](GObject* session, GAsyncResult* result, gpointer data) {
        TransferPtr transfer = release(data);
        FetchEngine& engine = *transfer->engine;
        --engine.outstanding_;
        GError* error = nullptr;
        GInputStream* stream = soup_session_send_finish(SOUP_SESSION(session), result, &error);
        engine.on_head(transfer, stream, error);
        if (error) g_error_free(error);
      },
      hold(transfer));
}

void FetchEngine::on_head(const TransferPtr& transfer, GInputStream* stream, const GError* error) {
  Transfer& t = *transfer;
  t.stop_connect_timer();
  t.body.reset(stream);
  if (t.detached) return detach(t);  // closes what came too late
  if (error && t.answer.withheld()) {
    t.ended = true;  // a head whose body libsoup would have gathered
  } else if (error) {
    if (t.timed_out) {
      return fail_send(t, "Connection timed out after " + std::to_string(t.connect_timeout_ms) + " milliseconds");
    }
    return fail_send(t, t.connection.failure_text(t.message.get(), error));
  }
  if (auto refused = t.connection.refusal(t.message.get())) return fail_send(t, *refused);
  jar_.save_if_changed();
  const long status = soup_message_get_status(t.message.get());
  if (follows_redirects(t.request) && is_followed_redirect(status)) {
    if (auto location = location_of(t.message.get())) return follow(transfer, status, *location);
  }
  if (!deliver_head(t)) detach(t);
}

// Every hop is checked against the allow-list before anything is sent to it.
void FetchEngine::follow(const TransferPtr& transfer, long status, const std::string& location) {
  Transfer& t = *transfer;
  // The redirect's own body is read to its end in the background, so its
  // connection can serve again.
  ++outstanding_;
  g_input_stream_close_async(
      t.body.get(), G_PRIORITY_DEFAULT, t.cancellable.get(),
      +[](GObject* stream, GAsyncResult* result, gpointer engine) {
        --static_cast<FetchEngine*>(engine)->outstanding_;
        g_input_stream_close_finish(G_INPUT_STREAM(stream), result, nullptr);
      },
      this);
  t.body.reset();

  auto hop = resolve_location(t.url, location);
  auto parsed = hop ? parse_request_url(*hop) : std::nullopt;
  if (!parsed || !t.request.scope || !t.request.scope->allows(*parsed)) {
    return fail_send(t, "url not allowed on the configured scope: " + hop.value_or(location));
  }
  if (parsed->scheme != "http" && parsed->scheme != "https") {
    return fail_send(t, "scheme " + parsed->scheme + " not supported");
  }
  if (auto from = parse_request_url(t.url); from && leaves_tls(*from, *parsed)) {
    return fail_send(t, "url not allowed on the configured scope: " + parsed->href);
  }
  if (t.redirects >= redirect_limit(t.request)) {
    return fail_send(t, "too many redirects (more than " + std::to_string(redirect_limit(t.request)) + ")");
  }
  ++t.redirects;
  std::string method = redirect_method(status, t.method);
  if (method != t.method) t.body_dropped = true;
  t.method = std::move(method);
  t.url = parsed->href;
  g_signal_handlers_disconnect_by_data(t.message.get(), &t);
  t.answer.unwatch(t.message.get());
  t.connection.unwatch(t.message.get());
  start_hop(transfer);
}

// Turns the request handle into a body handle and answers the send. False
// when the request was cancelled meanwhile (the cancel wins).
bool FetchEngine::deliver_head(Transfer& t) {
  if (t.head_delivered) return true;
  {
    std::lock_guard lock(table_mutex_);
    auto it = requests_.find(t.request_id);
    if (it == requests_.end()) {
      t.cancelled = true;
      t.send_reply.error(std::string(kCanceled));
      return false;
    }
    t.body_id = next_id_locked();
    bodies_[t.body_id] = it->second;
    requests_.erase(it);
  }
  t.head_delivered = true;

  long status = 200;
  std::string url = t.request.url;
  json headers = json::array();
  if (t.request.local) {
    headers.push_back({"content-type", t.request.local->media_type});
  } else {
    status = soup_message_get_status(t.message.get());
    url = t.url;
    headers = response_headers(t.message.get());
  }
  t.send_reply.ok(json{{"status", status},
                       {"statusText", reason_phrase(status)},
                       {"url", url},
                       {"headers", std::move(headers)},
                       {"rid", t.body_id}});
  return true;
}

// Answers a waiting read from what is at hand, or reads the next piece.
void FetchEngine::pump(const TransferPtr& transfer) {
  Transfer& t = *transfer;
  if (t.read_reply.answered()) return;
  if (t.closed) return t.read_reply.error(std::string(kCanceled));
  if (t.request.local) {
    const auto& body = t.request.local->body;
    if (t.local_offset < body.size()) {
      std::size_t length = std::min(kPieceSize, body.size() - t.local_offset);
      t.read_reply.ok(piece(body.data() + t.local_offset, length));
      t.local_offset += length;
      return;
    }
    t.ended = true;
  }
  if (t.failure) return close(t, *t.failure);
  if (t.ended) {
    t.read_reply.ok(end_of_body());
    return close(t, {});
  }
  t.buffer.resize(kPieceSize);
  ++outstanding_;
  g_input_stream_read_async(
      t.body.get(), t.buffer.data(), kPieceSize, G_PRIORITY_DEFAULT, t.cancellable.get(),
      +[](GObject* stream, GAsyncResult* result, gpointer data) {
        TransferPtr transfer = release(data);
        --transfer->engine->outstanding_;
        GError* error = nullptr;
        gssize length = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &error);
        transfer->engine->on_piece(*transfer, length, error);
        if (error) g_error_free(error);
      },
      hold(transfer));
}

void FetchEngine::on_piece(Transfer& t, gssize length, const GError* error) {
  if (t.detached) return;
  if (error) return close(t, error->message);
  if (length == 0) {
    t.ended = true;
    t.read_reply.ok(end_of_body());
    return close(t, {});
  }
  // Whatever else has already arrived goes in the same piece.
  auto size = static_cast<std::size_t>(length);
  if (G_IS_POLLABLE_INPUT_STREAM(t.body.get()) && g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(t.body.get()))) {
    while (size < kPieceSize) {
      GError* more_error = nullptr;
      gssize more = g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(t.body.get()), t.buffer.data() + size,
                                                             kPieceSize - size, nullptr, &more_error);
      if (more > 0) {
        size += static_cast<std::size_t>(more);
        continue;
      }
      if (more == 0) t.ended = true;
      if (more_error) {
        if (!g_error_matches(more_error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) t.failure = more_error->message;
        g_error_free(more_error);
      }
      break;
    }
  }
  t.read_reply.ok(piece(t.buffer.data(), size));
}

void FetchEngine::fail_send(Transfer& t, const std::string& failure) {
  bool still_pending;
  {
    std::lock_guard lock(table_mutex_);
    still_pending = requests_.erase(t.request_id) > 0;
  }
  t.send_reply.error(still_pending ? failure : std::string(kCanceled));
  detach(t);
}

void FetchEngine::close(Transfer& t, const std::string& failure) {
  if (!failure.empty()) t.read_reply.error(failure);
  t.closed = true;
  erase_body(t.body_id);
  detach(t);
}

// Lets go of the transfer's network side. A body not read to its end is
// closed with its connection: the cancelled close does not read the rest.
void FetchEngine::detach(Transfer& t) {
  t.detached = true;
  t.stop_connect_timer();
  if (t.cancellable && !t.ended) g_cancellable_cancel(t.cancellable.get());
  if (t.body) {
    g_input_stream_close(t.body.get(), t.cancellable.get(), nullptr);
    t.body.reset();
  }
  if (t.message) {
    g_signal_handlers_disconnect_by_data(t.message.get(), &t);
    t.answer.unwatch(t.message.get());
    t.connection.unwatch(t.message.get());
    t.message.reset();
  }
  t.session.reset();
  auto it = std::find_if(active_.begin(), active_.end(), [&t](const TransferPtr& p) { return p.get() == &t; });
  if (it != active_.end()) active_.erase(it);
}

void FetchEngine::erase_body(std::uint32_t body_id) {
  std::lock_guard lock(table_mutex_);
  bodies_.erase(body_id);
}

}  // namespace nb::http
