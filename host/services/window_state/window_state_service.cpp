/*
 * Connects the shell's service hooks to a WindowStateTracker, which holds the records between
 * setup and exit. Window events change only that memory; the disk is read in setup and written in
 * run_exit. Without a path the tracker still runs, but it starts empty and its records are dropped
 * at exit.
 */
#include "host/services/window_state/window_state_service.h"

#include "host/base/user_files.h"
#include "host/services/window_state/window_state_file.h"
#include "host/services/window_state/window_state_tracker.h"
#include "host/shell/app.h"

namespace nb {
namespace {

class WindowStateService final : public Service {
 public:
  explicit WindowStateService(WindowStateSettings settings) : path_(std::move(settings.file)) {}

  std::string_view name() const override { return "window_state"; }

  void setup(App&) override {
    if (!path_) return;
    tracker_.load(load_window_state_file(*path_));
  }

  void window_ready(App&, Window& window) override {
    auto target = tracker_.restore(window.label(), window.outer_position(), window.monitors());
    if (!target) return;
    // The window waits out the window manager's own placement and reports
    // none of it as a move, so no move on the way is left to skip here.
    window.set_outer_position(*target);
    // Without this the tracker would go on ignoring the user's moves until one landed exactly on
    // the target.
    tracker_.end_restore(window.label());
  }

  void window_event(App&, Window& window, const WindowEvent& event) override {
    switch (event.kind) {
      case WindowEvent::Kind::Moved:
        tracker_.moved(window.label(), event.position, window.is_minimized());
        break;
      case WindowEvent::Kind::CloseRequested:
        tracker_.refresh(window.label(), window.outer_position(), window.is_maximized(),
                         window.is_minimized());
        break;
      default:
        break;
    }
  }

  void run_exit(App& app) override {
    // snapshot() returns a copy, so refresh() can change the tracker inside the loop. A label with
    // no window now keeps its saved record.
    for (const auto& [label, record] : tracker_.snapshot()) {
      if (Window* window = app.window(label))
        tracker_.refresh(label, window->outer_position(), window->is_maximized(),
                         window->is_minimized());
    }
    // A failed save keeps the previous file; the program exits either way.
    if (path_) (void)save_window_state_file(*path_, tracker_.snapshot());
  }

 private:
  WindowStateTracker tracker_;
  std::optional<std::string> path_;
};

}  // namespace

std::optional<std::string> window_state_file_path(const std::string& identifier) {
  auto home = user_config_home();
  // With an empty identifier the file would land in the configuration folder itself: "/c" would
  // give "/c//.window-state.json".
  if (!home || identifier.empty()) return std::nullopt;
  return *home + "/" + identifier + "/" + std::string(kWindowStateFileName);
}

std::unique_ptr<Service> make_window_state_service(WindowStateSettings settings) {
  return std::make_unique<WindowStateService>(std::move(settings));
}

}  // namespace nb
