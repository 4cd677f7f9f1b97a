/*
 * Puts a real WebKit view into a real top-level window and connects it to an operation table, so
 * that tests can drive the bridge with page scripts and X input. Calls from the page go through
 * the table to a GtkTestWindow, which counts the changing ones and carries them out when act is
 * set. Pages come from pages_ by way of serve(), which also records the requests. GTK makes
 * progress only while load(), run(), pump() or wait_until() turn the main loop, so a test has to
 * call one of them before it looks for an effect.
 */
#include "host/operations/tests/web_view_harness.h"

#include <stdexcept>

#include "host/operations/dispatcher.h"
#include "host/operations/navigation_policy_webkit.h"
#include "host/operations/page_bridge_webkit.h"
#include "host/operations/window_operations.h"
#include "host/services/opener/opener_service.h"
#include "host/shell/web_view_new.h"

namespace nb::test {

// The call is counted before act is looked at, so the counts mean the same whether or not the
// window really changes.
void GtkTestWindow::show() { ++calls["show"]; if (act) gtk_widget_show(GTK_WIDGET(window_)); }
void GtkTestWindow::hide() { ++calls["hide"]; if (act) gtk_widget_hide(GTK_WIDGET(window_)); }
void GtkTestWindow::focus() { ++calls["focus"]; if (act) gtk_window_present(window_); }
void GtkTestWindow::unminimize() { ++calls["unminimize"]; if (act) gtk_window_deiconify(window_); }
bool GtkTestWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
bool GtkTestWindow::is_maximized() const { return gtk_window_is_maximized(window_); }
void GtkTestWindow::set_always_on_top(bool on) {
  ++calls[on ? "on_top" : "not_on_top"];
  if (act) gtk_window_set_keep_above(window_, on);
}
// Adding 0.5 before the cut to int rounds to the nearest pixel: 149.5 becomes 150, 149.4 becomes
// 149.
void GtkTestWindow::set_logical_size(double w, double h) {
  ++calls["size"];
  if (act) gtk_window_resize(window_, int(w + 0.5), int(h + 0.5));
}
// The request comes from a page message and not from a GTK press event, so the pointer position is
// asked of the device. The window manager needs it in root coordinates, together with the held
// button, here the primary one, to take over the move.
void GtkTestWindow::start_drag() {
  ++calls["drag"];
  if (!act) return;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk)));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, 1, x, y, gtk_get_current_event_time());
}
void GtkTestWindow::toggle_maximize() {
  ++calls["toggle_maximize"];
  if (!act) return;
  // The state is read from the window itself, so the toggle stays right when the window manager
  // has changed it in between.
  if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
  else gtk_window_maximize(window_);
}
std::optional<Point> GtkTestWindow::outer_position() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // A widget has no GDK window until it is realized, so there is no position to give before that.
  if (!gdk) return std::nullopt;
  int x = 0, y = 0;
  gdk_window_get_root_origin(gdk, &x, &y);
  return Point{x, y};
}

namespace {

// Works on a copy, so the program's own list stays as it is. The channel test adds the handler and
// the permission for count_up itself.
std::vector<OperationSpec> harness_operations() {
  std::vector<OperationSpec> list(program_operations().begin(), program_operations().end());
  list.push_back({"count_up", Caller::kPermissionSet});
  return list;
}

}  // namespace

WebViewHarness::WebViewHarness(bool hold_to_our_page)
    : permissions(make_permission_set("https://nebulark.example")),
      operation_list(harness_operations()),
      table(permissions, operation_list) {
  key_ = make_bridge_key();
  // A context of its own lets each harness register the two schemes with itself as the data, so
  // several views in one process keep their pages and request records apart.
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "nebulark", &WebViewHarness::serve, this, nullptr);
  webkit_web_context_register_uri_scheme(context, "other", &WebViewHarness::serve, this, nullptr);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  view_ = new_web_view(context, manager);
  // The view holds its own references to the manager and the context, so the ones from their
  // creation can be dropped.
  g_object_unref(manager);
  g_object_unref(context);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window_), 400, 200);
  // Equal minimum and maximum widths pin the width at 400 while the height stays free. Maximizing
  // therefore makes the window taller but not wider.
  GdkGeometry hints{};
  hints.min_width = 400;
  hints.min_height = 40;
  hints.max_width = 400;
  hints.max_height = G_MAXSHORT;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints,
                                GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_move(GTK_WINDOW(window_), 100, 100);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  adapter_ = std::make_unique<GtkTestWindow>(GTK_WINDOW(window_));
  gtk_window = adapter_.get();
  register_window_operations(table, [this](std::string_view label) -> Window* {
    return label == "main" ? adapter_.get() : nullptr;
  });
  register_open_url(table, &permissions.opener_allow);
  // The notification operations' far side: a permission that reads granted
  // and a prompt state on request.
  table.add("is_notification_permission_granted",
            [](const json&, const CallContext&, Reply r) { r.ok(true); });
  table.add("request_notification_permission",
            [](const json&, const CallContext&, Reply r) { r.ok("prompt"); });
  table.add("show_notification", [this](const json& args, const CallContext&, Reply r) {
    shown_notifications.push_back(args.value("options", json()));
    r.ok();
  });
  // The bridge is attached before load() brings in a first page, because its script has to be in
  // place when a page starts.
  attach_page_bridge(view_, BridgeSetup{&table, "main", key_});
  if (hold_to_our_page) attach_navigation_policy(view_, table);
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

WebViewHarness::~WebViewHarness() { gtk_widget_destroy(window_); }

void WebViewHarness::serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebViewHarness*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  // The full address is recorded, but the lookup ignores query and fragment: index.html?x=1#y
  // finds the page stored as index.html. An unknown address gets a small page instead of an error,
  // so a load that was let through completes and can be noticed.
  self->served.push_back(uri);
  uri = uri.substr(0, uri.find_first_of("?#"));
  auto it = self->pages_.find(uri);
  const std::string body = it != self->pages_.end() ? it->second : "<!doctype html><p>missing</p>";
  // WebKit reads the stream after this function has returned, so the stream gets a heap copy of
  // the local text and frees it with g_free.
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(body.c_str()), body.size(), g_free);
  webkit_uri_scheme_request_finish(request, stream, body.size(), "text/html");
  g_object_unref(stream);
}

void WebViewHarness::load(const std::string& url, const std::string& html) {
  pages_[url] = html;
  bool finished = false;
  gulong id = g_signal_connect(view_, "load-changed",
                               G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                                 // WebKit reports this event after a failed load too, so a return
                                 // from load() does not prove that the wanted page is shown.
                                 if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                               }),
                               &finished);
  webkit_web_view_load_uri(view_, url.c_str());
  bool ok = wait_until([&] { return finished; }, 15000);
  // The handler points at a local variable, so it is removed before a timeout is turned into an
  // exception.
  g_signal_handler_disconnect(view_, id);
  if (!ok) throw std::runtime_error("page did not load: " + url);
}

// The text becomes the body of an async function, so it may use await and return at its top level.
// A thrown error or a rejected promise comes back as a GError.
json WebViewHarness::run(const std::string& body) {
  struct State {
    bool done = false;
    json result;
    std::string error;
  } state;
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<State*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          s->error = error->message;
          g_error_free(error);
        } else if (value) {
          // undefined has no JSON form, so a script without a return value gives a null result.
          gchar* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          s->result = text ? json::parse(text) : json();
          g_free(text);
          g_object_unref(value);
        }
        s->done = true;
      },
      &state);
  if (!wait_until([&] { return state.done; }, 10000)) throw std::runtime_error("script timed out");
  // Thrown here and not in the callback, where the exception would have to pass through GLib's C
  // frames.
  if (!state.error.empty()) throw std::runtime_error("script failed: " + state.error);
  return state.result;
}

// The condition is tested before the clock, so one that already holds returns true without turning
// the loop. The iteration does not block; with the 1 ms sleep the deadline is noticed even when no
// event arrives. The time spent inside done() counts as well.
bool WebViewHarness::wait_until(const std::function<bool()>& done, int timeout_ms) {
  gint64 deadline = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

void WebViewHarness::pump(int ms) {
  wait_until([] { return false; }, ms);
}

// Adds the centre of the element, relative to the view, to the view's origin on screen. The result
// goes stale when the window moves or the page scrolls. dump() turns the selector into a quoted
// script string.
Point WebViewHarness::screen_point(const std::string& selector) {
  json rect = run("const r = document.querySelector(" + json(selector).dump() +
                  ").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];");
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view_)), &ox, &oy);
  return Point{ox + int(rect[0].get<double>()), oy + int(rect[1].get<double>())};
}

// Blocks until xdotool has ended, so the events it makes wait in the queue until the main loop is
// next turned. The argument pointers borrow from args, which stays alive for the whole call.
void WebViewHarness::xdotool(const std::vector<std::string>& args) {
  std::vector<gchar*> argv{const_cast<gchar*>("xdotool")};
  for (const auto& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
  argv.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                    nullptr, &status, &error)) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("xdotool: " + text);
  }
}

}  // namespace nb::test
