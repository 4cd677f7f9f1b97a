/*
 * Keeps the window records in memory and decides which reported positions may change them. A label
 * becomes tracked in restore, and moved ignores labels that have not been through it. While a
 * label has an entry in restoring_, its moves are dropped, until the target is reported or
 * end_restore gives up waiting. One non-recursive mutex guards all three containers, so public
 * methods must not call each other while holding it.
 */
#include "host/services/window_state/window_state_tracker.h"

namespace nb {
namespace {

bool same(Point a, Point b) { return a.x == b.x && a.y == b.y; }

}  // namespace

void WindowStateTracker::load(WindowStateMap states) {
  std::lock_guard lock(mutex_);
  states_ = std::move(states);
}

WindowStateMap WindowStateTracker::snapshot() const {
  std::lock_guard lock(mutex_);
  return states_;
}

bool WindowStateTracker::has_record(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return states_.count(label) != 0;
}

std::optional<Point> WindowStateTracker::restore(const std::string& label,
                                                 std::optional<Point> current,
                                                 const std::vector<MonitorArea>& monitors) {
  std::lock_guard lock(mutex_);
  tracked_.insert(label);
  auto it = states_.find(label);
  if (it != states_.end() && !is_default_record(it->second)) {
    // When no monitor holds the saved rectangle, target is empty and the old record is kept; the
    // current position is not stored here.
    auto target = restore_position(it->second, monitors);
    // Already there: no move will be reported, so nothing to wait for.
    if (target && !(current && same(*current, *target))) restoring_[label] = *target;
    return target;
  }
  // Reached without a record or with a default one. An unknown position leaves a default record,
  // which still gives later moves something to update.
  WindowStateRecord record;
  if (current) {
    record.x = current->x;
    record.y = current->y;
  }
  states_[label] = record;
  return std::nullopt;
}

void WindowStateTracker::end_restore(const std::string& label) {
  std::lock_guard lock(mutex_);
  restoring_.erase(label);
}

bool WindowStateTracker::restoring(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return restoring_.count(label) != 0;
}

void WindowStateTracker::moved(const std::string& label, Point position, bool minimized) {
  std::lock_guard lock(mutex_);
  if (!tracked_.count(label)) return;
  if (auto r = restoring_.find(label); r != restoring_.end()) {
    // The matching move ends the restore but is not recorded itself; a move elsewhere leaves the
    // restore pending.
    if (same(r->second, position)) restoring_.erase(r);
    return;
  }
  if (minimized) return;
  auto it = states_.find(label);
  if (it == states_.end()) return;
  // Order matters: prev must take the old position first. From (10, 20), a move to (30, 40) leaves
  // prev at (10, 20).
  it->second.prev_x = it->second.x;
  it->second.prev_y = it->second.y;
  it->second.x = position.x;
  it->second.y = position.y;
}

void WindowStateTracker::refresh(const std::string& label, std::optional<Point> position,
                                 bool maximized, bool minimized) {
  std::lock_guard lock(mutex_);
  auto it = states_.find(label);
  // restoring_ is not consulted, so closing during a restore stores where the window really is.
  if (it == states_.end() || maximized || minimized || !position) return;
  it->second.x = position->x;
  it->second.y = position->y;
}

}  // namespace nb
