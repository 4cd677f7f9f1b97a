/*
 * Turns calls from the page into calls on a Window. Each handler resolves its window through the
 * shared lookup on every call, so no Window pointer is kept between calls, then acts and answers
 * the Reply. Six operations take the window's label from the arguments; the drag and maximize ones
 * take it from the call context. Argument errors are answered where they are found, and the
 * labelled wrapper adds the plain ok only if nothing has answered yet.
 */
#include "host/operations/window_operations.h"

#include <cmath>
#include <optional>
#include <string>

#include "host/shell/args.h"

namespace nb {
namespace {

std::string window_not_found(std::string_view label) {
  return "window not found: " + std::string(label);
}

// Larger than any screen; the window system takes sizes as int.
constexpr double kMaxLogicalWindowSize = 16384;

// {"Logical": {width, height}} or {"Physical": {width, height}} as logical pixels.
struct LogicalSize {
  double width, height;
};

// Returns nothing only after answering `reply` with the error, so a caller just stops. Sizes out
// of range get the same error as values of the wrong shape.
std::optional<LogicalSize> decode_size(const json& value, double scale, std::string_view command,
                                Reply& reply) {
  auto fail = [&] {
    reply.error(invalid_type_error(command, "value", value,
                                   "an object with the key Logical or Physical holding "
                                   "width and height"));
    return std::nullopt;
  };
  if (!value.is_object() || value.size() != 1) return fail();
  auto entry = value.begin();
  const std::string& kind = entry.key();
  const json& dims = entry.value();
  if (kind != "Logical" && kind != "Physical") return fail();
  // `dims` is const, and operator[] on a const json object needs the key to exist, so contains
  // must come first.
  if (!dims.is_object() || !dims.contains("width") || !dims.contains("height") ||
      !dims["width"].is_number() || !dims["height"].is_number())
    return fail();
  double w = dims["width"].get<double>(), h = dims["height"].get<double>();
  // Physical 1600 by 900 at scale 2 becomes 800 by 450. A scale of zero or less leaves the numbers
  // as given instead of dividing by it.
  if (kind == "Physical" && scale > 0) w /= scale, h /= scale;
  // Applied after the division, so Physical 20000 at scale 2 passes as 10000, while Logical 20000
  // fails. Zero is accepted.
  auto sane = [](double v) { return std::isfinite(v) && v >= 0 && v <= kMaxLogicalWindowSize; };
  if (!sane(w) || !sane(h)) return fail();
  return LogicalSize{w, h};
}

// The labelled operations find their window by the `label` argument.
void add_labelled(OperationRegistry& registry, const WindowLookup& lookup, std::string name,
                  std::function<void(Window&, const json&, Reply&)> action) {
  // Captured by copy: the handler outlives this call, and references to the parameters would
  // dangle.
  registry.add(
      name, [lookup, name, action](const json& args, const CallContext&, Reply reply) {
        auto label = string_arg(args, "label", name, reply);
        if (!label) return;
        Window* window = lookup(*label);
        if (!window) return reply.error(window_not_found(*label));
        action(*window, args, reply);
        if (!reply.answered()) reply.ok();
      });
}

// The drag and maximize operations act on the calling window.
void add_caller(OperationRegistry& registry, const WindowLookup& lookup, std::string name,
                void (Window::*action)()) {
  registry.add(
      name, [lookup, action](const json&, const CallContext& context, Reply reply) {
        Window* window = lookup(context.window_label);
        if (!window) return reply.error(window_not_found(context.window_label));
        (window->*action)();
        reply.ok();
      });
}

}  // namespace

void register_window_operations(OperationRegistry& registry, WindowLookup lookup) {
  add_labelled(registry, lookup, "hide_window", [](Window& w, const json&, Reply&) { w.hide(); });
  add_labelled(registry, lookup, "show_window", [](Window& w, const json&, Reply&) { w.show(); });
  add_labelled(registry, lookup, "unminimize_window",
               [](Window& w, const json&, Reply&) { w.unminimize(); });
  add_labelled(registry, lookup, "focus_window",
               [](Window& w, const json&, Reply&) { w.focus(); });
  add_labelled(registry, lookup, "set_always_on_top",
               [](Window& w, const json& args, Reply& reply) {
                 // Without a boolean the window stays untouched; bool_arg must have answered by
                 // then, since the wrapper would otherwise report ok.
                 if (auto on = bool_arg(args, "value", "set_always_on_top", reply))
                   w.set_always_on_top(*on);
               });
  add_labelled(registry, lookup, "set_window_size",
               [](Window& w, const json& args, Reply& reply) {
                 auto it = args.find("value");
                 if (it == args.end()) return reply.error(missing_key_error("set_window_size", "value"));
                 if (auto size = decode_size(*it, w.scale_factor(), "set_window_size", reply))
                   w.set_logical_size(size->width, size->height);
               });
  add_caller(registry, lookup, "start_window_drag", &Window::start_drag);
  add_caller(registry, lookup, "toggle_window_maximize", &Window::toggle_maximize);
}

}  // namespace nb
