// The saved state of each window and the ".window-state.json" format: one
// JSON object keyed by window label, each record with its keys in a fixed
// order, pretty-printed with two-space indentation.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/shell/window.h"

namespace nb {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

struct WindowStateRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowStateRecord&) const = default;
};

using WindowStateMap = std::map<std::string, WindowStateRecord, std::less<>>;

// A record equal to the default one means "nothing saved".
bool is_default_record(const WindowStateRecord& record);

// Nothing when the text is not a JSON object of complete records; keys other
// than the record's own are ignored.
std::optional<WindowStateMap> parse_window_states(std::string_view text);
std::string serialize_window_states(const WindowStateMap& states);

// Where a restore moves the window: (x, y), or (prev_x, prev_y) for a
// maximized record, provided a corner of the saved rectangle lies on one of
// the monitors (left/top edges inclusive, right/bottom exclusive).
std::optional<Point> restore_position(const WindowStateRecord& record,
                                      const std::vector<MonitorArea>& monitors);

}  // namespace nb
