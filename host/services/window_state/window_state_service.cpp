/*
 * Connects the window-state tracker to the application's hooks and to the GLib main loop. Setup
 * fills the tracker from the file, window_ready asks it for a target and moves the window, and
 * window events feed it new positions until run_exit writes the result. A restore that is not
 * confirmed by a matching move is ended by a one-shot timeout, whose bookkeeping lives here so
 * that the destructor can cancel it.
 */
#include "host/services/window_state/window_state_service.h"

#include <glib.h>

#include "host/base/user_files.h"
#include "host/services/window_state/window_state_file.h"
#include "host/services/window_state/window_state_tracker.h"
#include "host/shell/app.h"

namespace nb {
namespace {

// How long a restore may take to show up as a move before moves count again;
// a window manager may place the window elsewhere than asked.
constexpr guint kRestoreSettleMs = 1000;

class WindowStateService final : public Service {
 public:
  explicit WindowStateService(WindowStateSettings settings) : path_(std::move(settings.file)) {}
  ~WindowStateService() override {
    // g_source_remove runs the destroy callback below, which erases from timeouts_. Walking a
    // moved-out copy keeps this loop's iterators valid.
    auto pending = std::move(timeouts_);
    timeouts_.clear();
    for (auto& [id, p] : pending) g_source_remove(id);
  }

  std::string_view name() const override { return "window_state"; }

  void setup(App&) override {
    // Without a path the tracker starts empty and still follows moves, but run_exit writes
    // nothing.
    if (!path_) return;
    tracker_.load(load_window_state_file(*path_));
  }

  void window_ready(App&, Window& window) override {
    auto target = tracker_.restore(window.label(), window.outer_position(), window.monitors());
    if (!target) return;
    window.set_outer_position(*target);
    // The tracker also returns a target when the window is already there, without marking it as
    // restoring; no timeout is needed then.
    if (tracker_.restoring(window.label())) settle_later(window.label());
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
    // The snapshot is a copy, so refresh can take the tracker's lock and change records during the
    // loop. Records whose window does not exist stay as loaded and are written back; the second
    // snapshot picks up the refreshed positions.
    for (const auto& [label, record] : tracker_.snapshot()) {
      if (Window* window = app.window(label))
        tracker_.refresh(label, window->outer_position(), window->is_maximized(),
                         window->is_minimized());
    }
    // A failed save keeps the previous file; the program exits either way.
    if (path_) (void)save_window_state_file(*path_, tracker_.snapshot());
  }

 private:
  struct Pending {
    WindowStateService* self;
    std::string label;
  };

  void settle_later(const std::string& label) {
    // GLib holds this object until the source is destroyed, and the destroy callback frees it,
    // whether the timeout fired or was cancelled.
    auto* pending = new Pending{this, label};
    guint id = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kRestoreSettleMs,
        +[](gpointer data) -> gboolean {
          auto* p = static_cast<Pending*>(data);
          p->self->tracker_.end_restore(p->label);
          return G_SOURCE_REMOVE;
        },
        pending,
        +[](gpointer data) {
          auto* p = static_cast<Pending*>(data);
          // Runs when the source fires or is removed; forget its id either way.
          for (auto it = p->self->timeouts_.begin(); it != p->self->timeouts_.end(); ++it)
            if (it->second == p) {
              // Dropping the id keeps the destructor from removing a source that has already
              // fired. The erase invalidates the iterator, hence the break.
              p->self->timeouts_.erase(it);
              break;
            }
          delete p;
        });
    timeouts_.emplace_back(id, pending);
  }

  WindowStateTracker tracker_;
  std::optional<std::string> path_;
  // Source ids still outstanding. The destroy callback gets only the Pending pointer, so that
  // serves as the search key; the list does not own it.
  std::vector<std::pair<guint, Pending*>> timeouts_;
};

}  // namespace

std::optional<std::string> window_state_file_path(const std::string& identifier) {
  auto home = user_config_home();
  // An empty identifier also gives no path, since the file would otherwise land directly in the
  // configuration home.
  if (!home || identifier.empty()) return std::nullopt;
  return *home + "/" + identifier + "/" + std::string(kWindowStateFileName);
}

std::unique_ptr<Service> make_window_state_service(WindowStateSettings settings) {
  return std::make_unique<WindowStateService>(std::move(settings));
}

}  // namespace nb
