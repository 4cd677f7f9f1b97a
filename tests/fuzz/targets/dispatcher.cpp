// The operation dispatcher: the page's bridge message as raw text, and a
// well-keyed call with any name and any JSON arguments (fields: name,
// arguments), through the real table, permission set and window operations.
// No window ever gets a size it cannot take.
#include <cmath>
#include <optional>

#include "host/base/outside_json.h"
#include "host/operations/dispatcher.h"
#include "host/operations/operation_table.h"
#include "host/operations/permission_set.h"
#include "host/operations/window_operations.h"
#include "tests/fuzz/targets/fuzz_input.h"

namespace {

// Both the dispatcher and the call built from fields use this key, so that call gets past the key
// comparison whatever its name and arguments are.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Stands in for a real window: state queries give fixed answers, actions do nothing, and only a
// requested size is checked.
class CheckingWindow final : public nb::Window {
 public:
  const std::string& label() const override { return label_; }
  void show() override {}
  void hide() override {}
  void focus() override {}
  void unminimize() override {}
  bool is_visible() const override { return true; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return false; }
  void set_always_on_top(bool) override {}
  void set_logical_size(double w, double h) override {
    // Both ends are accepted: 0 and 16384 pass, while -1, 16385, NaN or infinity end the run.
    NB_FUZZ_CHECK(std::isfinite(w) && std::isfinite(h) && w >= 0 && h >= 0 && w <= 16384 && h <= 16384, "size");
  }
  void start_drag() override {}
  void toggle_maximize() override {}
  std::optional<nb::Point> outer_position() const override { return std::nullopt; }
  void set_outer_position(nb::Point) override {}
  // Below 1, a logical size is larger than the physical one: 12288 physical pixels are 16384
  // logical.
  double scale_factor() const override { return 0.75; }
  std::vector<nb::MonitorArea> monitors() const override { return {}; }

 private:
  std::string label_ = "main";
};

struct Bridge {
  // The table is built from the permission set, so permissions must stay declared before it. The
  // lookup captures this, so a Bridge must stay at one address while its table is in use.
  Bridge() : permissions(nb::make_permission_set("https://nebulark.example")), table(permissions) {
    register_window_operations(table, [this](std::string_view label) -> nb::Window* {
      return label == "main" ? &window : nullptr;
    });
  }
  nb::PermissionSet permissions;
  nb::OperationTable table;
  CheckingWindow window;
};

void dispatch(const Bridge& bridge, std::string_view message) {
  nb::Dispatcher dispatcher(bridge.table, kKey, [](const std::string&) {});
  // Printing the answer is part of the test: dump throws on a string that is not valid UTF-8.
  dispatcher.dispatch(message, nb::CallSite{"main", "nebulark://localhost/index.html"},
                      nb::Reply([](nb::Outcome<nb::json> outcome) { (void)nb::answer_json(outcome).dump(); }),
                      [](std::int64_t, nb::json) {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Bridge bridge;
  const auto text = nb::fuzz::text_of(data, size);
  dispatch(bridge, text);

  // The same input is used twice: whole as a raw message above, then split at its first NUL into
  // name and arguments.
  auto f = nb::fuzz::fields(text, 2);
  auto args = nb::parse_outside_json(f[1]);
  if (args.is_discarded()) return 0;
  nb::json call = {{"cmd", std::string(f[0])}, {"args", std::move(args)}, {"key", kKey}};
  // The name may hold any bytes, and a strict dump would throw on invalid UTF-8; replace puts
  // U+FFFD there instead.
  dispatch(bridge, call.dump(-1, ' ', false, nb::json::error_handler_t::replace));
  return 0;
}
