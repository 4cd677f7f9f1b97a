/*
 * Runs one GET to completion on the calling thread by driving libsoup's asynchronous calls in a
 * main context private to the call. http_get checks the first address, then sends one hop after
 * another until the redirect rules refuse or accept the answer, and streams the accepted body to
 * the caller's sink. One Watchdog spans the hops and shares a single cancellable with the sends
 * and body reads, so a time-out surfaces as an error from whichever of them is under way. Its
 * timers fire only while Pending::wait turns the context.
 */
#include "host/services/updater/http_get.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <strings.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "host/base/glib_ptr.h"
#include "host/base/http_uri.h"
#include "host/services/http/connection_watch_soup.h"
#include "host/services/http/hop_rule.h"
#include "host/services/http/message_soup.h"
#include "host/services/http/session_soup.h"
#include "host/services/http/proxy_resolver_gio.h"
#include "host/services/http/proxy_route.h"
#include "host/services/http/reason_phrase.h"
#include "host/services/http/unbuffered_answer_soup.h"
#include "host/services/updater/low_speed_watch.h"
#include "host/services/updater/first_address.h"

namespace nb::updater {
namespace {

constexpr std::uint64_t kMaxRedirects = 10;
// Also the largest chunk a sink is handed, since one buffer of this size serves every read.
constexpr gsize kReadSize = 64 * 1024;

bool iequals(std::string_view a, std::string_view b) {
  // The sizes must match first because strncasecmp takes a single length and a view need not end
  // in a NUL: "Content" never equals "Content-Length", while "ACCEPT" equals "accept".
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The call's own main context, the thread's default while the call runs:
// libsoup's callbacks and the watchdog's timers run here, in this thread.
class PrivateContext {
 public:
  PrivateContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~PrivateContext() {
    // Runs whatever is already due, without blocking, while the context is still the thread's
    // default; callbacks left over from the session would otherwise never run.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  // A copy would pop and unref the same context twice.
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;

  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

// Waits in the private context for one asynchronous call to finish.
class Pending {
 public:
  ~Pending() {
    if (result_) g_object_unref(result_);
  }
  static void done(GObject*, GAsyncResult* result, gpointer self) {
    // GIO lends the result only for the length of the callback, so a reference is taken for the
    // finish call that follows wait().
    static_cast<Pending*>(self)->result_ = G_ASYNC_RESULT(g_object_ref(result));
  }
  // Blocks in the context, which also dispatches the watchdog's timers, so a stalled call can be
  // cancelled from inside its own wait. The result stays owned by this object. Its address is the
  // callback's user data, so it must live until the call has finished.
  GAsyncResult* wait(GMainContext* context) {
    while (!result_) g_main_context_iteration(context, TRUE);
    return result_;
  }

 private:
  GAsyncResult* result_ = nullptr;
};

// Ends the transfer through its cancellable when connecting takes longer
// than the connect time-out or the body comes too slowly, and keeps the
// reason. A connection counts as made once the request is written on it.
class Watchdog {
 public:
  // The slow-transfer clock starts here, not at the first body byte, so time spent connecting and
  // following redirects counts towards the window too.
  Watchdog(GMainContext* context, const RequestSettings& settings)
      : context_(context),
        cancellable_(g_cancellable_new()),
        connect_timeout_(settings.connect_timeout),
        speed_(settings.low_speed_bytes_per_second, settings.low_speed_time,
               LowSpeedWatch::Clock::now()),
        speed_text_("The transfer was slower than " +
                    std::to_string(settings.low_speed_bytes_per_second) + " bytes per second for " +
                    std::to_string(settings.low_speed_time.count()) + " s") {
    tick_ = attach(g_timeout_source_new(1000), on_tick);
  }
  // Both sources hold a bare pointer to this object and must be off the context before it goes.
  // Destroying a source detaches it; the unref then drops the reference kept since its creation.
  ~Watchdog() {
    connected();
    g_source_destroy(tick_);
    g_source_unref(tick_);
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  GCancellable* cancellable() const { return cancellable_.get(); }
  const std::optional<std::string>& reason() const { return reason_; }

  // Arms the deadline unless one is already running. send() calls this for each hop and disarms it
  // afterwards, so every hop gets the full connect time-out.
  void connecting() {
    if (!connect_deadline_)
      connect_deadline_ = attach(g_timeout_source_new_seconds(static_cast<guint>(connect_timeout_.count())),
                                 on_connect_deadline);
  }
  // May be called repeatedly: a hop can reach it from either signal and again when its send ends,
  // and the null check makes the later calls do nothing.
  void connected() {
    if (!connect_deadline_) return;
    g_source_destroy(connect_deadline_);
    g_source_unref(connect_deadline_);
    connect_deadline_ = nullptr;
  }
  void received(std::uint64_t bytes) { speed_.add(bytes, LowSpeedWatch::Clock::now()); }

  // Wired to each hop's message.
  static void on_network_event(SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer self) {
    if (event == G_SOCKET_CLIENT_COMPLETE) static_cast<Watchdog*>(self)->connected();
  }
  // Needed besides the network event, because a request sent on a kept-alive connection raises no
  // connection events.
  static void on_wrote_headers(SoupMessage*, gpointer self) { static_cast<Watchdog*>(self)->connected(); }

 private:
  GSource* attach(GSource* source, GSourceFunc callback) {
    g_source_set_callback(source, callback, this, nullptr);
    g_source_attach(source, context_);
    return source;
  }
  // The first reason wins, as the timers can fire again before the cancelled call returns. The
  // cancellable is not reset, so a stopped watchdog ends the whole call and not just one hop.
  void stop(std::string why) {
    if (!reason_) reason_ = std::move(why);
    g_cancellable_cancel(cancellable_.get());
  }
  static gboolean on_connect_deadline(gpointer self) {
    auto* w = static_cast<Watchdog*>(self);
    w->stop("Could not connect within " + std::to_string(w->connect_timeout_.count()) + " s");
    return G_SOURCE_CONTINUE;  // destroyed by connected()
  }
  static gboolean on_tick(gpointer self) {
    auto* w = static_cast<Watchdog*>(self);
    if (w->speed_.too_slow(LowSpeedWatch::Clock::now())) w->stop(w->speed_text_);
    return G_SOURCE_CONTINUE;
  }

  GMainContext* context_;
  GObjectPtr<GCancellable> cancellable_;
  std::chrono::seconds connect_timeout_;
  LowSpeedWatch speed_;
  std::string speed_text_;
  GSource* tick_ = nullptr;
  GSource* connect_deadline_ = nullptr;
  std::optional<std::string> reason_;
};

// A session for one call: no content decoding (libsoup would otherwise ask
// for gzip, deflate and br and inflate behind the body cap), the
// environment's proxies, and our own limits instead of libsoup's I/O
// time-out. Certificate checks are libsoup's default and stay on.
GObjectPtr<SoupSession> make_session(const RequestSettings& settings) {
  // The environment's proxies, read as the HTTP service reads them.
  GObjectPtr<GProxyResolver> proxies = http::proxy_resolver_for(
      http::environment_proxy_route([](const char* name) -> const char* { return std::getenv(name); }));
  // The zero turns off libsoup's own I/O time-out, leaving the Watchdog in charge. It must be
  // unsigned, as the property is, because variadic arguments are not converted.
  GObjectPtr<SoupSession> session(SOUP_SESSION(g_object_new(
      SOUP_TYPE_SESSION, "user-agent", settings.user_agent.c_str(), "proxy-resolver", proxies.get(),
      "timeout", 0u, nullptr)));
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
  return session;
}

// The transport state of the request under way, reused from hop to hop; http::Hop, by contrast,
// describes which request to make.
struct Hop {
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GInputStream> body;  // none when withheld
  http::UnbufferedAnswer answer;  // as the HTTP service sends every request
  http::ConnectionWatch connection;
};

// Takes ownership of `error`, which must not be null. The watchdog's reason comes first because a
// cancelled call reports only that it was cancelled, not why.
std::string failure_text(GError* error, const Watchdog& watchdog, const Hop* hop = nullptr) {
  std::string text = watchdog.reason() ? *watchdog.reason()
                     : hop             ? hop->connection.failure_text(hop->message.get(), error)
                                       : error->message;
  g_error_free(error);
  return text;
}

// Sends GET `url` as `hop` and waits for the response's head.
Outcome<Done> send(SoupSession* session, const std::string& url, std::string_view accept,
                   PrivateContext& context, Watchdog& watchdog, Hop& hop) {
  GError* error = nullptr;
  UriPtr uri(g_uri_parse(url.c_str(), kHttpUriFlags, &error));
  if (!uri) return Failure{failure_text(error, watchdog)};
  hop.body.reset();
  hop.message.reset(soup_message_new_from_uri(SOUP_METHOD_GET, uri.get()));
  SoupMessage* message = hop.message.get();
  // Redirects are ours to check; no answer's body is gathered by libsoup.
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  hop.answer.watch(message, watchdog.cancellable());
  hop.connection.watch(message);
  soup_message_headers_replace(soup_message_get_request_headers(message), "Accept",
                               std::string(accept).c_str());
  g_signal_connect(message, "network-event", G_CALLBACK(Watchdog::on_network_event), &watchdog);
  g_signal_connect(message, "wrote-headers", G_CALLBACK(Watchdog::on_wrote_headers), &watchdog);
  // Emitted just before the request goes out, late enough to see headers libsoup has put in
  // itself.
  g_signal_connect(message, "starting", G_CALLBACK(http::strip_added_headers), nullptr);

  watchdog.connecting();
  Pending sent;
  soup_session_send_async(session, message, G_PRIORITY_DEFAULT, watchdog.cancellable(), Pending::done,
                          &sent);
  hop.body.reset(soup_session_send_finish(session, sent.wait(context.get()), &error));
  // Also disarms the deadline when the send failed before any connection was made.
  watchdog.connected();
  // Removes the two handlers registered with the watchdog as their data, so the message keeps no
  // pointer to it.
  g_signal_handlers_disconnect_by_data(message, &watchdog);
  hop.answer.unwatch(message);
  hop.connection.unwatch(message);
  // Tested before the error: a withheld answer still has a usable head, so whatever the send
  // reported is dropped and the hop counts as done, without a body.
  if (hop.answer.withheld()) {
    g_clear_error(&error);
    hop.body.reset();
    return Done{};
  }
  if (!hop.body) return Failure{failure_text(error, watchdog, &hop)};
  if (auto refused = hop.connection.refusal(message)) return Failure{*refused};
  return Done{};
}

// Lets go of a body without reading it: the connection is closed, not drained.
void abandon(Hop& hop, PrivateContext& context) {
  Pending closed;
  g_input_stream_close_async(hop.body.get(), G_PRIORITY_DEFAULT, nullptr, Pending::done, &closed);
  g_input_stream_close_finish(hop.body.get(), closed.wait(context.get()), nullptr);
}

ResponseHead head_of(SoupMessage* message) {
  ResponseHead head;
  head.status = soup_message_get_status(message);
  // Called once per header line, so a repeated name gives several entries in order. The strings
  // are copied and outlive the message.
  soup_message_headers_foreach(
      soup_message_get_response_headers(message),
      +[](const char* name, const char* value, gpointer out) {
        static_cast<HeaderList*>(out)->emplace_back(name, value);
      },
      &head.headers);
  return head;
}

}  // namespace

// The pointer leads into `headers`: it is valid only while this object lives and its list is
// unchanged. Null when the name is absent.
const std::string* ResponseHead::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return &v;
  return nullptr;
}

Outcome<ResponseHead> http_get(const std::string& url, const RequestSettings& settings,
                               std::string_view accept, const BodyLimit& limit,
                               const HeadCheck& check_head, const ChunkSink& on_chunk) {
  auto first = first_address(url);
  if (!first) return first.failure();

  // Torn down in reverse: the session's connections are closed before an
  // unread body is let go, and the context goes last.
  PrivateContext context;
  Watchdog watchdog(context.get(), settings);
  GObjectPtr<SoupSession> session = make_session(settings);
  Hop hop;
  // Declared after the session and the hop so that it runs before either is released, on every way
  // out, including a body left half read.
  struct AbortAtExit {
    SoupSession* session;
    ~AbortAtExit() { soup_session_abort(session); }
  } abort_at_exit{session.get()};

  http::RedirectPolicy redirect_policy;
  redirect_policy.limit = kMaxRedirects;
  redirect_policy.texts = http::RedirectPolicy::Texts::updater;
  http::Hop current{"GET", std::move(*first), false};
  // `redirects` is the number already followed when an answer is judged: 0 for the first address,
  // 10 for the answer to the tenth redirect.
  for (std::uint64_t redirects = 0;; ++redirects) {
    auto sent = send(session.get(), current.url.href, accept, context, watchdog, hop);
    if (!sent) return sent.failure();
    SoupMessage* message = hop.message.get();
    http::NextHop next = http::next_hop(current, soup_message_get_status(message), http::location_of(message), redirects,
                                        redirect_policy);
    if (auto* refusal = std::get_if<http::Refusal>(&next)) return Failure{refusal->text};
    if (auto* following = std::get_if<http::Hop>(&next)) {
      abandon(hop, context);
      current = std::move(*following);
      continue;
    }

    ResponseHead head = head_of(message);
    if (hop.answer.withheld()) {
      // The check's verdict is ignored because there is no body left to stop.
      if (check_head) check_head(head);
      return head;
    }
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    // An announced length over the cap fails before check_head is called or a byte is read: with a
    // cap of 1000, 1001 fails and 1000 goes on. A chunked answer announces nothing and is caught
    // by the count in the loop.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)) > limit.max_bytes)
      return Failure{limit.too_large};
    if (check_head && !check_head(head)) return head;

    auto buffer = std::make_unique<char[]>(kReadSize);
    std::uint64_t received = 0;
    for (;;) {
      // A fresh one for each read, since a Pending holds a single result.
      Pending read;
      g_input_stream_read_async(hop.body.get(), buffer.get(), kReadSize, G_PRIORITY_DEFAULT,
                                watchdog.cancellable(), Pending::done, &read);
      GError* error = nullptr;
      gssize n = g_input_stream_read_finish(hop.body.get(), read.wait(context.get()), &error);
      if (n < 0) return Failure{failure_text(error, watchdog)};
      if (n == 0) break;
      const auto size = static_cast<std::uint64_t>(n);
      // `received` never exceeds the cap, so the subtraction cannot wrap, whereas adding first
      // could overflow under a huge cap. With a cap of 100 and 90 received, 10 more pass and 11
      // fail. Chunks delivered earlier stay with the sink even when the call then fails.
      if (size > limit.max_bytes - received) return Failure{limit.too_large};
      received += size;
      watchdog.received(size);
      // The view is good only during the call, as the next read overwrites the buffer.
      if (on_chunk) on_chunk(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    }
    return head;
  }
}

std::string status_text(long status) {
  std::string out = std::to_string(status);
  std::string_view reason = http::reason_phrase(status);
  // A status without a known phrase gives the bare number, with no trailing space.
  if (!reason.empty()) out += " " + std::string(reason);
  return out;
}

}  // namespace nb::updater
