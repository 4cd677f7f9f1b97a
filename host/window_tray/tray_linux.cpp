// The application's tray icon "nb-tray": its clicks and menu drive the main
// window and the event loop.
#include <string_view>

#include "host/window_tray/toggle_window.h"
#include "host/window_tray/tray.h"
#include "host/window_tray/tray_item.h"

namespace nb {
namespace {

// Builds the Linux tray from the application's settings and adapts TrayItem to the Tray interface
// by plain forwarding. Clicks and menu choices come back through two callbacks, which toggle or
// show the main window or ask the application to exit.
constexpr const char* kTrayTitle = "Nebulark Companion";

class LinuxTray final : public Tray {
 public:
  LinuxTray(const TrayItem::Options& options, TrayItem::Callbacks callbacks)
      : id_(kTrayId), item_(options, std::move(callbacks)) {}
  const std::string& id() const override { return id_; }
  void set_tooltip(const std::string& text) override { item_.set_tooltip(text); }
  void set_needs_attention(bool needed) override { item_.set_needs_attention(needed); }

 private:
  std::string id_;
  TrayItem item_;
};

}  // namespace

std::unique_ptr<Tray> create_tray(App& app) {
  const ShellSettings& settings = app.settings();
  TrayItem::Options options;
  options.app_id = settings.identifier;
  options.title = kTrayTitle;
  options.tooltip = kTrayTitle;
  options.icon_art = settings.icon_art;
  // Both lambdas hold `app` by reference and are moved into the returned tray, so the App must
  // outlive it.
  TrayItem::Callbacks callbacks{
      [&app] { toggle_window(app); },
      [&app](std::string_view id) {
        // The ids are matched against kTrayMenu's; an unknown one is ignored.
        if (id == "show") {
          show_and_focus_main(app);
        } else if (id == "quit") {
          app.exit(0);
        }
      },
  };
  return std::make_unique<LinuxTray>(options, std::move(callbacks));
}

}  // namespace nb
