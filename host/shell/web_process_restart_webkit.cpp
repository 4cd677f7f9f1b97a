/*
 * Hooks a view's termination signal to a handler that reloads a stored address, with one record
 * per call holding that address and its own restart budget.
 */
#include "host/shell/web_process_restart.h"

#include <chrono>
#include <utility>

#include "host/shell/restart_budget.h"

namespace nb {
namespace {

constexpr std::size_t kMaxRestarts = 3;
constexpr auto kRestartWindow = std::chrono::minutes(1);

struct PageRestart {
  explicit PageRestart(std::string uri) : page_uri(std::move(uri)) {}
  std::string page_uri;
  RestartBudget budget{kMaxRestarts, kRestartWindow};
};

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* restart = static_cast<PageRestart*>(data);
  // A refused restart is dropped, not postponed: only another termination runs this again.
  if (!restart->budget.allow(RestartBudget::Clock::now())) return;
  webkit_web_view_load_uri(view, restart->page_uri.c_str());
}

}  // namespace

void restart_page_when_web_process_ends(WebKitWebView* view, std::string page_uri) {
  // The signal connection owns the record; GLib calls the deleter once the handler is disconnected
  // or the view finalized.
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
      new PageRestart(std::move(page_uri)),
      +[](gpointer data, GClosure*) { delete static_cast<PageRestart*>(data); }, GConnectFlags{});
}

}  // namespace nb
