// The window-state rules, apart from any window system: the in-memory cache
// of records, the restore decision, move tracking and the refresh taken on a
// close request and at exit. Only the position is tracked.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/services/window_state/window_state_record.h"

namespace nb {

class WindowStateTracker {
 public:
  void load(WindowStateMap states);
  WindowStateMap snapshot() const;
  bool has_record(const std::string& label) const;

  // The window is ready. Returns where to move it when a saved, non-default
  // record lies on an attached monitor; the window then counts as being
  // restored until it reports that position (or end_restore is called), and
  // its moves meanwhile are not recorded. Otherwise, when there is no usable
  // saved state, the current position is recorded. Tracking starts either way.
  std::optional<Point> restore(const std::string& label, std::optional<Point> current,
                               const std::vector<MonitorArea>& monitors);
  void end_restore(const std::string& label);
  bool restoring(const std::string& label) const;

  // A move to `position`: prev = (x, y), (x, y) = position. Ignored while the
  // window is minimized, being restored or not tracked.
  void moved(const std::string& label, Point position, bool minimized);

  // Close request and exit: the current position replaces (x, y), prev left
  // alone, unless the window is maximized or minimized or has no position.
  void refresh(const std::string& label, std::optional<Point> position, bool maximized,
               bool minimized);

 private:
  mutable std::mutex mutex_;
  WindowStateMap states_;
  std::set<std::string, std::less<>> tracked_;
  std::map<std::string, Point, std::less<>> restoring_;  // label -> target
};

}  // namespace nb
