/*
 * Converts window records to and from JSON text and decides whether a saved position is still
 * usable. Parsing is strict: each value passes a type and range check before it reaches a record,
 * and one failure rejects the whole text. Serializing writes the same ten keys that parsing
 * demands, so a field added to one side must be added to the other. The position check is pure
 * arithmetic on a record and a list of monitors.
 */
#include "host/services/window_state/window_state_record.h"

#include "host/base/outside_json.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace nb {
namespace {

using ordered_json = nlohmann::ordered_json;

// Accepts only JSON integers that fit Int, leaving out untouched otherwise. For a 32-bit signed x,
// 2147483647 passes and 2147483648 fails; for an unsigned width, -1 fails.
template <typename Int>
bool read_int(const ordered_json& object, const char* key, Int& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return false;
  // The library keeps unsigned and signed integers apart. Reading a large unsigned value as int64
  // could turn it negative, so each kind gets its own comparison.
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return false;
    out = static_cast<Int>(v);
    return true;
  }
  auto v = it->get<std::int64_t>();
  if (v < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
      v > static_cast<std::int64_t>(std::numeric_limits<Int>::max()))
    return false;
  out = static_cast<Int>(v);
  return true;
}

bool read_bool(const ordered_json& object, const char* key, bool& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// The chain stops at the first missing or mistyped key, and the partly filled record is then
// dropped.
std::optional<WindowStateRecord> read_record(const ordered_json& object) {
  if (!object.is_object()) return std::nullopt;
  WindowStateRecord r;
  bool ok = read_int(object, "width", r.width) && read_int(object, "height", r.height) &&
            read_int(object, "x", r.x) && read_int(object, "y", r.y) &&
            read_int(object, "prev_x", r.prev_x) && read_int(object, "prev_y", r.prev_y) &&
            read_bool(object, "maximized", r.maximized) && read_bool(object, "visible", r.visible) &&
            read_bool(object, "decorated", r.decorated) &&
            read_bool(object, "fullscreen", r.fullscreen);
  if (!ok) return std::nullopt;
  return r;
}

// The sums are 64-bit, so an edge near the 32-bit limit cannot wrap. A monitor at 0 with width
// 1920 contains x = 1919 but not 1920.
bool contains(const MonitorArea& m, std::int64_t x, std::int64_t y) {
  std::int64_t left = m.position.x, top = m.position.y;
  return x >= left && x < left + m.size.width && y >= top && y < top + m.size.height;
}

}  // namespace

bool is_default_record(const WindowStateRecord& record) { return record == WindowStateRecord{}; }

std::optional<WindowStateMap> parse_window_states(std::string_view text) {
  ordered_json root = parse_outside_json<ordered_json>(text);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  WindowStateMap states;
  for (const auto& [label, value] : root.items()) {
    auto record = read_record(value);
    // One bad record discards those already read too, so a caller gets the full map or nothing.
    if (!record) return std::nullopt;
    states.emplace(label, *record);
  }
  return states;
}

std::string serialize_window_states(const WindowStateMap& states) {
  // The ordered JSON type keeps insertion order, so the assignments below fix the key order in the
  // text.
  ordered_json root = ordered_json::object();
  for (const auto& [label, r] : states) {
    ordered_json record = ordered_json::object();
    record["width"] = r.width;
    record["height"] = r.height;
    record["x"] = r.x;
    record["y"] = r.y;
    record["prev_x"] = r.prev_x;
    record["prev_y"] = r.prev_y;
    record["maximized"] = r.maximized;
    record["visible"] = r.visible;
    record["decorated"] = r.decorated;
    record["fullscreen"] = r.fullscreen;
    root[label] = std::move(record);
  }
  return root.dump(2);
}

std::optional<Point> restore_position(const WindowStateRecord& record,
                                      const std::vector<MonitorArea>& monitors) {
  // With x = -100 and width 300 the right edge is 200, so a window hanging off the left side still
  // counts as reachable. A record of zero size has four equal corners, which reduces the test to
  // the point (x, y).
  const std::int64_t x = record.x, y = record.y;
  const std::int64_t right = x + record.width, bottom = y + record.height;
  for (const auto& m : monitors) {
    if (contains(m, x, y) || contains(m, right, y) || contains(m, x, bottom) ||
        contains(m, right, bottom)) {
      if (record.maximized) return Point{record.prev_x, record.prev_y};
      return Point{record.x, record.y};
    }
  }
  return std::nullopt;
}

}  // namespace nb
