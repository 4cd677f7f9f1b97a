// GIO launcher: the desktop's registered handler for the URL's scheme, started
// directly (no shell command is built).
#include <memory>

#include <gio/gio.h>

#include "host/services/opener/default_handler.h"
#include "host/shell/engine_switches.h"

namespace nb {

void open_with_default_handler(const std::string& url, std::function<void(Outcome<Done>)> done) {
  using Callback = std::function<void(Outcome<Done>)>;
  // The handler gets the user's environment, not our web engine's switches.
  GAppLaunchContext* launch = g_app_launch_context_new();
  for (const std::string& name : web_engine_switches_set()) g_app_launch_context_unsetenv(launch, name.c_str());
  g_app_info_launch_default_for_uri_async(
      url.c_str(), launch, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Callback> done(static_cast<Callback*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) return (*done)(Done{});
        std::string text = error && error->message ? error->message : "could not open the url";
        g_clear_error(&error);
        (*done)(Failure{std::move(text)});
      },
      new Callback(std::move(done)));
  g_object_unref(launch);  // the launch holds its own reference while it runs
}

}  // namespace nb
