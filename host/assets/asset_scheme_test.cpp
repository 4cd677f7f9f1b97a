// The embedded page in a real WebKit web view over the "nebulark" scheme: it
// is a secure context with working storage, its module script and style sheet
// (both loaded with `crossorigin`) apply, and responses carry the CORS header
// and no content security policy. Needs a display (desktop-session.sh).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>

#include "host/assets/asset_scheme_webkit.h"
#include "host/shell/web_view_new.h"

namespace nb {
namespace {

// Runs `body` as an async function in the page until it returns a JSON text
// whose "ready" is true, or the time-out passes.
nlohmann::json probe(WebKitWebView* view, const char* body) {
  // Lives on this stack frame while the callback holds a pointer to it. That works because the
  // loop runs until the callback has quit it.
  struct State {
    GMainLoop* loop;
    std::string result;
  } state{g_main_loop_new(nullptr, FALSE), {}};
  // With a pause of 100 ms after each failed attempt, 100 attempts wait at least 10 s before
  // giving up.
  for (int attempt = 0; attempt < 100; ++attempt) {
    webkit_web_view_call_async_javascript_function(
        view, body, -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* s = static_cast<State*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, &error);
          // A script that throws or rejects gives no value, and one that returns something else
          // gives no string. Both are recorded as a JSON text with "ready" false, so the attempt
          // is simply repeated.
          if (value && jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            s->result = text;
            g_free(text);
          } else {
            s->result = std::string("{\"ready\":false,\"error\":\"") +
                        (error ? "script failed" : "no string") + "\"}";
          }
          g_clear_error(&error);
          if (value) g_object_unref(value);
          g_main_loop_quit(s->loop);
        },
        &state);
    g_main_loop_run(state.loop);
    // The false argument turns off exceptions: malformed text yields a discarded value, which is
    // no object and so leads to another attempt.
    auto parsed = nlohmann::json::parse(state.result, nullptr, false);
    if (parsed.is_object() && parsed.value("ready", false)) {
      g_main_loop_unref(state.loop);
      return parsed;
    }
    // The pause runs the main loop instead of sleeping, because the page's loading and the scheme
    // handler need it to make progress. The timer removes itself after firing once.
    g_timeout_add(100, +[](gpointer loop) {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, state.loop);
    g_main_loop_run(state.loop);
  }
  g_main_loop_unref(state.loop);
  // On time-out the last answer is returned even though it is not ready, so the caller can print
  // it in the failure message.
  return nlohmann::json::parse(state.result, nullptr, false);
}

TEST(AssetScheme, ServesThePageAsASecureOriginWithStorage) {
  // gtk_init_check reports a missing display as false, where gtk_init would end the process.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  // Ephemeral data stays in memory, so the stored probe value neither comes from an earlier run
  // nor remains after this one.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The scheme has to be registered on the context before the view loads a URL that uses it.
  register_asset_scheme(context, embedded_assets());
  WebKitWebView* view = new_web_view(context);
  // Takes a reference of the test's own, so the view outlives the window that contains it until
  // the explicit unref at the end.
  g_object_ref_sink(view);
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "nebulark://localhost/");

  // Ready only when the document is complete and the root element has children, that is, once the
  // module script has rendered something. The storage value is read back rather than just written,
  // and an exception there becomes the text that is compared.
  auto page = probe(view, R"js(
    const root = document.getElementById("root");
    let stored = null;
    try { localStorage.setItem("nebulark.probe", "1"); stored = localStorage.getItem("nebulark.probe"); }
    catch (e) { stored = String(e); }
    const rules = [...document.styleSheets].reduce((n, s) => n + s.cssRules.length, 0);
    return JSON.stringify({
      ready: document.readyState === "complete" && !!root && root.childElementCount > 0,
      origin: location.origin, secure: isSecureContext, stored, rules });
  )js");
  EXPECT_TRUE(page.value("ready", false)) << page.dump();
  EXPECT_EQ(page.value("origin", ""), "nebulark://localhost");
  EXPECT_TRUE(page.value("secure", false));
  EXPECT_EQ(page.value("stored", ""), "1");
  EXPECT_GT(page.value("rules", 0), 0) << "the style sheet did not apply";

  // The relative URL resolves against the page's origin, and the handler drops the query. The
  // script reports ready at once, so it is repeated only if the fetch itself fails.
  auto icon = probe(view, R"js(
    const r = await fetch("/favicon.png?v=2");
    const bytes = (await r.arrayBuffer()).byteLength;
    return JSON.stringify({ ready: true, status: r.status, type: r.headers.get("content-type"),
      cors: r.headers.get("access-control-allow-origin"),
      csp: r.headers.get("content-security-policy"), bytes });
  )js");
  EXPECT_EQ(icon.value("status", 0), 200) << icon.dump();
  EXPECT_EQ(icon.value("type", ""), "image/png");
  EXPECT_EQ(icon.value("cors", ""), "nebulark://localhost");
  // A null here means that the response had no such header. The contains check is needed because
  // operator[] would insert a null for a missing key and the test would pass without an answer.
  EXPECT_TRUE(icon.contains("csp") && icon["csp"].is_null());
  EXPECT_GT(icon.value("bytes", 0), 0);

  // Destroying the window drops its hold on the view; the test's own reference goes next, then the
  // context and the data manager.
  gtk_widget_destroy(window);
  g_object_unref(view);
  g_object_unref(context);
  g_object_unref(data);
}

}  // namespace
}  // namespace nb
