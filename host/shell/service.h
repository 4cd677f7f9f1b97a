// A host service: optional hooks into the application's life plus the
// operations it offers the page. Services are set up in registration order.
#pragma once

#include <string_view>

#include "host/shell/operation.h"
#include "host/shell/window.h"

namespace nb {

class App;

class Service {
 public:
  virtual ~Service() = default;

  virtual std::string_view name() const = 0;

  // Once, before the event loop runs and before any window exists. Throwing
  // std::runtime_error ends start-up with "error encountered while running
  // the application: " + what().
  virtual void setup(App& app) { (void)app; }
  // The page-callable operations of this service.
  virtual void register_operations(OperationRegistry& registry) { (void)registry; }
  // The window exists (created and shown) and its page is loading.
  virtual void window_ready(App& app, Window& window) { (void)app, (void)window; }
  // Every event of every window, before the window-event handler.
  virtual void window_event(App& app, Window& window, const WindowEvent& event) {
    (void)app, (void)window, (void)event;
  }
  // The event loop has ended; persist state here. Runs in registration order.
  virtual void run_exit(App& app) { (void)app; }
};

}  // namespace nb
