// run(): the start-up sequence of the program. Each service gets the few
// settings it needs from the application context here, and nothing else.
#include "host/startup/run.h"

#include <iostream>

#include "host/operations/operation_table.h"
#include "host/operations/page_bridge.h"
#include "host/operations/program_commands.h"
#include "host/services/autostart/autostart_service.h"
#include "host/services/http/cookie_jar.h"
#include "host/services/http/http_service.h"
#include "host/services/notifications/notifications_service.h"
#include "host/services/opener/opener_service.h"
#include "host/services/process/process_service.h"
#include "host/services/single_instance/single_instance_service.h"
#include "host/services/updater/updater_service.h"
#include "host/services/window_state/window_state_service.h"
#include "host/shell/app.h"
#include "host/shell/heap_release.h"
#include "host/startup/app_context.h"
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

HttpSettings http_settings(const AppContext& context) {
  return HttpSettings{
      context.permissions.http_allow,
      http::CookieJar::default_file(context.shell.identifier),
      "NebularkCompanion/" + context.version,
  };
}

}  // namespace

int run() {
  // Before any display is opened: a build whose own values do not parse ends here.
  auto made = make_app_context();
  if (!made) {
    std::cerr << made.error() << '\n'
              << "the generated application context failed during creation\n";
    return kContextFailedExit;
  }
  const AppContext& context = *made;
  const std::string& id = context.shell.identifier;

  OperationTable operations(context.permissions);
  App app(context.shell, operations);
  auto single_instance = make_single_instance_service({id, on_second_launch});
  auto release_socket = single_instance->release_hook();
  // The order matters: services are set up in registration order.
  app.add_service(std::move(single_instance));
  app.add_service(make_window_state_service({window_state_file_path(id)}));
  app.add_service(make_updater_service({context.update_endpoints, context.update_public_key,
                                        context.version, context.development_build}));
  app.add_service(make_opener_service({context.permissions.opener_allow}));
  app.add_service(make_notifications_service({context.shell.icon_art, id, context.product_name}));
  app.add_service(make_http_service(http_settings(context)));
  app.add_service(make_autostart_service({id, context.product_name}));
  app.add_service(make_process_service({release_socket}));

  install_program_commands(app);
  install_page_bridge(app, operations);
  app.set_setup_step(setup_step);
  app.set_window_event_handler(on_window_event);
  app.set_window_factory(create_main_window_gtk);
  // Before GTK opens the display: on a Wayland desktop, the best way it offers.
  prepare_display_path();
  schedule_heap_release();
  return app.run();
}

}  // namespace nb
