// WebKitGTK glue of the call bridge. Messages arrive on the main thread from
// the "nebulark" handler; answers and channel messages may come from any
// thread and always reach WebKit through the main loop, in the order given.
#include "host/operations/page_bridge_webkit.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

#include <webkit2/webkit2.h>

#include "host/base/main_loop.h"
#include "host/operations/dispatcher.h"
#include "host/operations/injected_scripts.h"

namespace nb {
namespace {

constexpr std::size_t kMaxDroppedReplies = 256;

// One pending answer. Its references are released on the main thread: right
// after the answer is sent, or, for a call never answered, by whichever
// thread lets go of it last. Releasing them with the answer spares the main
// loop a second wake-up from the HTTP worker for every body piece.
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    if (!reply) return;
    auto* r = reply;
    auto* c = js;
    post_to_main([r, c] { release(r, c); });
  }
  // On the main thread.
  void answer(const std::string& json_text) {
    JSCValue* value = jsc_value_new_string(js, json_text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    release(reply, js);
    reply = nullptr;
    js = nullptr;
  }
  static void release(WebKitScriptMessageReply* r, JSCContext* c) {
    webkit_script_message_reply_unref(r);
    g_object_unref(c);
  }
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::atomic<bool> answered{false};
};

// The page a channel delivers to, held weakly.
struct PageTarget {
  explicit PageTarget(WebKitWebView* view, std::string origin) : origin(std::move(origin)) {
    g_weak_ref_init(&weak, view);
  }
  ~PageTarget() { g_weak_ref_clear(&weak); }
  GWeakRef weak;
  std::string origin;
};

class Bridge {
 public:
  Bridge(WebKitWebView* view, const BridgeSetup& setup)
      : dispatcher_(*setup.operations, setup.key),
        label_(setup.window_label),
        target_(std::make_shared<PageTarget>(view, setup.operations->permissions().app_origin)),
        manager_(WEBKIT_USER_CONTENT_MANAGER(
            g_object_ref(webkit_web_view_get_user_content_manager(view)))) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager_, "nebulark",
                                                                          nullptr);
    message_handler_ = g_signal_connect(manager_, "script-message-with-reply-received::nebulark",
                                        G_CALLBACK(&Bridge::on_message), this);
    load_handler_ = g_signal_connect(view, "load-changed", G_CALLBACK(&Bridge::on_load), this);
    add_scripts(setup);
  }

  ~Bridge() {
    g_signal_handler_disconnect(manager_, message_handler_);
    webkit_user_content_manager_unregister_script_message_handler(manager_, "nebulark");
    release_dropped();
    g_object_unref(manager_);
  }

 private:
  void add_scripts(const BridgeSetup& setup) {
    const std::string& origin = setup.operations->permissions().app_origin;
    const std::string pattern = origin + "/*";
    const char* allow[] = {pattern.c_str(), nullptr};
    // One user script holding them all, the bridge global first: the engine
    // sets up and evaluates each user script on its own before the page's
    // first script runs. A part that throws still leaves the others running,
    // as separate scripts would, and its error is reported as it was.
    std::string source = std::string(scripts::kBridgeGlobal) + "(" + to_script_json(setup.key) +
                         ", " + to_script_json(setup.window_label) + ", " +
                         to_script_json(origin) + ");\n";
    for (const char* part : {scripts::kNotification, scripts::kDragRegion, scripts::kLinkRule,
                             scripts::kKeyboardNeed})
      source.append("try {\n").append(part).append(
          "\n} catch (error) { setTimeout(() => { throw error; }); }\n");
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager_, script);
    webkit_user_script_unref(script);
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer data) {
    static_cast<Bridge*>(data)->handle(message, reply);
    return TRUE;
  }

  static void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // The promises of the page that was replaced are gone with it.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Bridge*>(data)->release_dropped();
  }

  void handle(JSCValue* message, WebKitScriptMessageReply* reply) {
    std::string text;
    if (jsc_value_is_string(message)) {
      gchar* s = jsc_value_to_string(message);
      text = s ? s : "";
      g_free(s);
    }
    // WebKit does not say which frame posted the message, so the call is
    // checked against the top frame's address; the navigation policy keeps
    // every frame on our page, so that is also the sender's.
    CallSite site{label_, page_uri()};
    // The answer is made in the message's own JavaScript context: a value from
    // a separate context corrupted WebKit's heap when it serialized the answer.
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    Reply answer([pending](Outcome<json> outcome) {
      if (pending->answered.exchange(true)) return;
      std::string json_text = to_script_json(answer_json(outcome));
      // The answer travels as its JSON text and the page parses it: building
      // the value here, only for WebKit to serialize it again, cost more than
      // the call itself.
      post_to_main([pending, json_text = std::move(json_text)] { pending->answer(json_text); });
    });
    std::shared_ptr<PageTarget> target = target_;
    Dispatcher::Deliver deliver = [target](std::int64_t id, json payload) {
      std::string script = "window.__NEBULARK__.deliver(" + std::to_string(id) + ", " +
                           to_script_json(payload) + ");";
      post_to_main([target, script = std::move(script)] {
        auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&target->weak));
        if (!view) return;
        const gchar* uri = webkit_web_view_get_uri(view);
        if (uri && is_page_of_origin(uri, target->origin)) {
          webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
        }
        g_object_unref(view);
      });
    };
    if (!dispatcher_.dispatch(text, site, std::move(answer), std::move(deliver))) {
      // No answer at all: WebKit answers a released reply with undefined, so
      // the reply is held until the page goes away.
      pending->answered = true;
      dropped_.push_back(webkit_script_message_reply_ref(reply));
      if (dropped_.size() > kMaxDroppedReplies) {
        webkit_script_message_reply_unref(dropped_.front());
        dropped_.pop_front();
      }
    }
  }

  std::string page_uri() const {
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&target_->weak));
    if (!view) return {};
    const gchar* uri = webkit_web_view_get_uri(view);
    std::string out = uri ? uri : "";
    g_object_unref(view);
    return out;
  }

  void release_dropped() {
    for (auto* reply : dropped_) webkit_script_message_reply_unref(reply);
    dropped_.clear();
  }

  Dispatcher dispatcher_;
  std::string label_;
  std::shared_ptr<PageTarget> target_;
  WebKitUserContentManager* manager_;
  gulong message_handler_ = 0;
  gulong load_handler_ = 0;
  std::deque<WebKitScriptMessageReply*> dropped_;
};

}  // namespace

void attach_page_bridge(WebKitWebView* view, const BridgeSetup& setup) {
  g_object_set_data_full(G_OBJECT(view), "nb-page-bridge", new Bridge(view, setup),
                         +[](gpointer data) { delete static_cast<Bridge*>(data); });
}

}  // namespace nb
