// The GTK application core: start-up sequence, main loop, window registry,
// tray slot and the hooks services plug into.
//
// Start-up, in order: GTK, each service's setup(), each service's operations,
// the windows (web view, web-view hooks, platform window, page load, loaded
// again whenever its web process ends), the setup step, each service's
// window_ready(), then the loop. After the loop
// the services' run_exit() run in registration order. exit() called before
// the loop starts (a second copy handing over) skips the remaining start-up
// and the run-exit hooks.
#include "host/shell/app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>

#include <atomic>
#include <iostream>
#include <stdexcept>

#include "host/assets/asset_lookup.h"
#include "host/assets/asset_scheme_webkit.h"
#include "host/base/app_origin.h"
#include "host/base/glib_ptr.h"
#include "host/base/main_loop.h"
#include "host/shell/web_process_restart.h"
#include "host/shell/web_view_new.h"

namespace nb {
namespace {

// Start-up failures end the process as an unrecoverable program error.
constexpr int kUnrecoverableExit = 101;

class QuitOnSignals {
 public:
  explicit QuitOnSignals(App& app) {
    for (int signum : {SIGTERM, SIGINT, SIGHUP}) {
      sources_.push_back(g_unix_signal_add(
          signum,
          +[](gpointer app) -> gboolean {
            static_cast<App*>(app)->exit(0);
            return G_SOURCE_CONTINUE;
          },
          &app));
    }
  }
  ~QuitOnSignals() {
    for (guint source : sources_) g_source_remove(source);
  }
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  std::vector<guint> sources_;
};

}  // namespace

struct App::Impl {
  GMainLoop* loop = nullptr;
  std::atomic<bool> exit_requested{false};
  std::atomic<int> exit_code{0};
  GObjectPtr<WebKitWebContext> web_context;
  std::vector<std::unique_ptr<Window>> windows;
  std::unique_ptr<Tray> tray;

  ~Impl() {
    if (loop) g_main_loop_unref(loop);
  }

  // One web context for every window: our data folders and the app scheme.
  WebKitWebContext* context_for(const ShellSettings& settings) {
    if (web_context) return web_context.get();
    const std::string& id = settings.identifier;
    GCharPtr data(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    GCharPtr cache(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
    web_context.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
    // The web process parses what the backend writes (event descriptions)
    // all day: it runs in the engine's bubblewrap sandbox, which sees no
    // home folder and no other user files. The page needs nothing from the
    // file system (it is served from memory, its storage and network are
    // the network process's), so no path is added to it. Set before the
    // first web process starts, as the engine requires.
    webkit_web_context_set_sandbox_enabled(web_context.get(), TRUE);
    // One local page, loaded once: no memory cache of resources is needed.
    webkit_web_context_set_cache_model(web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (settings.assets) register_asset_scheme(web_context.get(), *settings.assets);
    return web_context.get();
  }
};

App::App(ShellSettings settings, OperationRegistry& operations)
    : settings_(std::move(settings)), operations_(operations), impl_(std::make_unique<Impl>()) {}

App::~App() {
  impl_->tray.reset();
  impl_->windows.clear();
}

void App::add_service(std::unique_ptr<Service> service) { services_.push_back(std::move(service)); }

int App::run() {
  // The window class (X11) and application id (Wayland) are the application
  // identifier, which also names the desktop entry, the autostart entry and
  // the tray item, so the desktop shows one program with one icon and name.
  // No application name is set: GDK would give it to its hidden leader window
  // as title, and the bar should be the one window titled with the product name.
  const std::string& id = settings_.identifier;
  if (!id.empty()) g_set_prgname(id.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "error encountered while running the application: cannot open the display\n";
    return kUnrecoverableExit;
  }
  // After GTK's start-up, which would set a capitalised program name.
  if (!id.empty()) gdk_set_program_class(id.c_str());
  impl_->loop = g_main_loop_new(nullptr, FALSE);
  // Logging out of the desktop, or Ctrl-C in a terminal, quits like the tray's
  // "Quit", so the window position and cookies are saved on the way out.
  // Caught from before the first service starts: a signal that came while
  // the bar was still being built would otherwise end the process where it
  // stood, leaving its hand-off socket behind.
  const QuitOnSignals quit_on_signals(*this);

  try {
    for (auto& service : services_) {
      service->setup(*this);
      if (impl_->exit_requested) return impl_->exit_code;
    }
  } catch (const std::exception& e) {
    std::cerr << "error encountered while running the application: " << e.what() << '\n';
    return kUnrecoverableExit;
  }
  try {
    for (auto& service : services_) service->register_operations(operations_);
    if (!window_factory_) throw std::runtime_error("no window factory installed");
    for (const MainWindowSpec& spec : settings_.windows) {
      WebKitWebView* view = new_web_view(impl_->context_for(settings_));
      // The window is a small strip of text: painting it in software costs a
      // fraction of keeping a GL compositor for it, most of all where GL
      // itself runs in software (virtual machines, remote desktops).
      webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      for (auto& hook : web_view_hooks_) hook(*this, view);
      auto window = window_factory_(*this, spec, view);
      if (!window) throw std::runtime_error("failed to create window " + spec.label);
      impl_->windows.push_back(std::move(window));
      std::string page = std::string(kAppOrigin) + "/";
      webkit_web_view_load_uri(view, page.c_str());
      restart_page_when_web_process_ends(view, std::move(page));
    }
  } catch (const std::exception& e) {
    std::cerr << "Failed to setup app: " << e.what() << '\n';
    return kUnrecoverableExit;
  }

  if (setup_step_) {
    try {
      setup_step_(*this);
    } catch (const std::exception& e) {
      std::cerr << "Failed to setup app: error encountered during setup hook: " << e.what()
                << '\n';
      return kUnrecoverableExit;
    }
  }

  for (auto& service : services_)
    for (auto& window : impl_->windows) service->window_ready(*this, *window);

  if (!impl_->exit_requested) g_main_loop_run(impl_->loop);

  for (auto& service : services_) service->run_exit(*this);
  return impl_->exit_code;
}

void App::exit(int code) {
  impl_->exit_code = code;
  impl_->exit_requested = true;
  if (impl_->loop) g_main_loop_quit(impl_->loop);
}

void App::post_to_main(std::function<void()> task) { nb::post_to_main(std::move(task)); }

Window* App::window(std::string_view label) {
  for (auto& window : impl_->windows)
    if (window->label() == label) return window.get();
  return nullptr;
}

Tray* App::tray(std::string_view id) {
  if (impl_->tray && impl_->tray->id() == id) return impl_->tray.get();
  return nullptr;
}

void App::set_tray(std::unique_ptr<Tray> tray) { impl_->tray = std::move(tray); }

void App::dispatch_window_event(Window& window, const WindowEvent& event) {
  for (auto& service : services_) service->window_event(*this, window, event);
  if (window_event_handler_) window_event_handler_(*this, window, event);
}

}  // namespace nb
