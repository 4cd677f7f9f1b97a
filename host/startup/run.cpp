// run(): the start-up sequence of the program.
#include "host/startup/run.h"

#include <iostream>
#include <stdexcept>

#include "host/operations/page_bridge.h"
#include "host/operations/program_commands.h"
#include "host/services/autostart/autostart_service.h"
#include "host/services/http/http_service.h"
#include "host/services/notifications/notifications_service.h"
#include "host/services/opener/opener_service.h"
#include "host/services/process/process_service.h"
#include "host/services/single_instance/single_instance_service.h"
#include "host/services/updater/updater_service.h"
#include "host/services/window_state/window_state_service.h"
#include "host/shell/app.h"
#include "host/startup/context_thread.h"
#include "host/window_tray/display_path.h"
#include "host/window_tray/main_window_gtk.h"
#include "host/window_tray/toggle_window.h"
#include "host/window_tray/tray.h"

namespace nb {
namespace {

constexpr int kContextFailedExit = 101;

// The tray icon and its menu.
void setup_step(App& app) {
  if (auto tray = create_tray(app)) app.set_tray(std::move(tray));
}

// A second launch brings the bar back; its arguments and folder are ignored.
void on_second_launch(App& app, std::vector<std::string>, std::string) { show_and_focus_main(app); }

// A close request only hides the window; the window itself refuses to close.
void on_window_event(App&, Window& window, const WindowEvent& event) {
  if (event.kind == WindowEvent::Kind::CloseRequested) window.hide();
}

}  // namespace

int run() {
  std::unique_ptr<AppContext> context;
  try {
    context = build_context_on_thread();
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return kContextFailedExit;
  }
  if (!context) {
    std::cerr << "the generated application context failed during creation\n";
    return kContextFailedExit;
  }

  App app(*context);
  // The order matters: services are set up in registration order.
  app.add_service(make_single_instance_service(on_second_launch));
  app.add_service(make_window_state_service());
  app.add_service(make_updater_service());
  app.add_service(make_opener_service());
  app.add_service(make_notifications_service());
  app.add_service(make_http_service());
  app.add_service(make_autostart_service());
  app.add_service(make_process_service());

  install_program_commands(app);
  install_page_bridge(app);
  app.set_setup_step(setup_step);
  app.set_window_event_handler(on_window_event);
  app.set_window_factory(create_main_window_gtk);
  // Before GTK opens the display: on a Wayland desktop, the best way it offers.
  prepare_display_path();
  return app.run();
}

}  // namespace nb
