// The application object: owns the main loop, the window registry (one window,
// "main"), the tray and the services in registration order, and offers the
// hook points the services need. GTK-backed; see app.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/icon_bitmap.h"
#include "host/shell/operation.h"
#include "host/shell/service.h"
#include "host/shell/window.h"

typedef struct _WebKitWebView WebKitWebView;

namespace nb {

class AssetTable;

// What the shell itself needs of the program; start-up fills it in.
struct ShellSettings {
  std::string identifier;  // reverse-DNS name: window class, data folders, bus names, desktop entry
  std::vector<MainWindowSpec> windows;
  const AssetTable* assets = nullptr;  // the page, served at kAppOrigin
  IconBitmap icon;                     // the default icon, 32 x 32
  std::vector<IconArt> icon_art;       // the icon drawn for each size, smallest first
};

// The id of the program's one tray icon.
inline constexpr std::string_view kTrayId = "nb-tray";

// The tray icon as the rest of the host sees it.
class Tray {
 public:
  virtual ~Tray() = default;
  virtual const std::string& id() const = 0;
  virtual void set_tooltip(const std::string& text) = 0;
  // While an alarm rings: the tray shows the icon its own way of asking for
  // attention.
  virtual void set_needs_attention(bool needed) = 0;
};

class App {
 public:
  using SetupStep = std::function<void(App&)>;  // throws std::runtime_error on failure
  using WindowEventHandler = std::function<void(App&, Window&, const WindowEvent&)>;
  using WebViewHook = std::function<void(App&, WebKitWebView*)>;
  // Builds and shows the platform window for one window of the configuration
  // around the given web view (see host/window_tray/main_window_gtk.h).
  using WindowFactory =
      std::function<std::unique_ptr<Window>(App&, const MainWindowSpec&, WebKitWebView*)>;

  // The services register the page's operations into `operations`, which
  // must outlive the application.
  App(ShellSettings settings, OperationRegistry& operations);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const ShellSettings& settings() const { return settings_; }

  // Registration, before run().
  void add_service(std::unique_ptr<Service> service);
  void set_setup_step(SetupStep step) { setup_step_ = std::move(step); }
  void set_window_event_handler(WindowEventHandler handler) { window_event_handler_ = std::move(handler); }
  // Called for the web view after it is created and before it loads the page:
  // the bridge installs its message handlers and user scripts here.
  void add_web_view_hook(WebViewHook hook) { web_view_hooks_.push_back(std::move(hook)); }
  void set_window_factory(WindowFactory factory) { window_factory_ = std::move(factory); }
  OperationRegistry& operations() { return operations_; }

  // Initialises the services, creates the windows, runs the setup step and
  // the loop; returns the exit code given to exit().
  int run();
  // Ends the loop with `code`; the run-exit hooks follow.
  void exit(int code);

  // Runs `task` on the main loop; callable from any thread.
  void post_to_main(std::function<void()> task);

  Window* window(std::string_view label);
  Tray* tray(std::string_view id);
  void set_tray(std::unique_ptr<Tray> tray);
  const std::vector<std::unique_ptr<Service>>& services() const { return services_; }

  // Called by the window implementation for each window event.
  void dispatch_window_event(Window& window, const WindowEvent& event);

 private:
  struct Impl;
  ShellSettings settings_;
  std::vector<std::unique_ptr<Service>> services_;
  SetupStep setup_step_;
  WindowEventHandler window_event_handler_;
  std::vector<WebViewHook> web_view_hooks_;
  WindowFactory window_factory_;
  OperationRegistry& operations_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
