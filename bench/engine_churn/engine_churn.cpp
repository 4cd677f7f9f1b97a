// The web engine alone under the soak's kind of work: a bare GTK 3 +
// WebKitGTK window, painting in software with the program's engine switches,
// cache model and sandbox, whose page shows a "panel" of 60 rows of changing
// text every NB_CHURN_EVERY_MS (default 20000, the soak's pace) for 1.5 s, then
// empties it, and like the program's page makes some script garbage every 5 s.
// With NB_CHURN_FUNCTIONS=n each opening also runs n distinct functions of the
// page's own script, as a panel of the program runs its share of the page's
// code. Nothing of ours runs in it but those switches, so what its web
// process's memory does over an hour is the engine's own.
#include <cstdlib>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/shell/engine_switches.h"

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html><body style="margin:0;font:12px sans-serif;background:#0b0f1b;color:#dbe4ff">
<div>bar · <span id="count">0</span></div><div id="panel"></div>
<script>window.panelCode = [@FUNCTIONS@];</script>
<script>
const every = Number(location.hash.slice(1));
let openings = 0;
function openPanel() {
  const panel = document.getElementById("panel");
  const now = Date.now();
  for (let i = 0; i < 60; i++) {
    const row = document.createElement("div");
    row.innerHTML = "<b>Row " + i + "</b> <span style='color:#60a5fa'>" + (now % 100000 + i) +
      "g</span> <i>" + ((now - i * 60000) % 86400000) + "</i>";
    panel.appendChild(row);
  }
  for (const run of window.panelCode) run(openings);
  document.getElementById("count").textContent = String(++openings);
  setTimeout(() => { panel.textContent = ""; }, 1500);
}
if (every > 0) setInterval(openPanel, every);
// The program's page reads a state answer every 5 s; its garbage is what
// keeps the script heap's collector running there, and so here.
setInterval(() => {
  const answer = JSON.stringify({ rows: Array.from({ length: 2000 }, (_, i) => ({ id: i, name: "row " + i, at: Date.now() + i })) });
  window.lastAnswer = JSON.parse(answer);
}, 5000);
</script></body></html>)";

constexpr std::string_view kFunctionsMark = "@FUNCTIONS@";

// `count` functions, each its own source text, so each is compiled apart.
std::string panel_functions(int count) {
  std::string code;
  for (int i = 0; i < count; i++) {
    const std::string n = std::to_string(i);
    code += "function f" + n + "(n) { const o = { k: 'v" + n + "' + n, a: [n, " + n +
            ", n * 2] }; if (o.a[0] > " + std::to_string(i % 7) + ") o.b = o.a.map((x) => x + " + n +
            "); return o; },";
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  nb::set_web_engine_switches();
  gtk_init(&argc, &argv);
  const char* every = std::getenv("NB_CHURN_EVERY_MS");
  const std::string base = std::string("http://localhost/#") + (every && *every ? every : "20000");
  const char* functions = std::getenv("NB_CHURN_FUNCTIONS");
  std::string page = kPage;
  page.replace(page.find(kFunctionsMark), kFunctionsMark.size(),
               panel_functions(functions ? std::atoi(functions) : 0));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 700);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), base.c_str());

  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
