// A GTK window with a WebKit web view that serves small test pages at our own
// origin (nebulark://localhost) and at a foreign one (other://site), with the
// real call bridge attached. Tests drive it with page scripts and with real X
// input through xdotool.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/operations/operation_table.h"
#include "host/operations/permission_set.h"
#include "host/shell/app.h"

namespace nb::test {

// The shell's window operations on a plain GtkWindow.
class GtkTestWindow final : public Window {
 public:
  explicit GtkTestWindow(GtkWindow* window) : window_(window) {}
  const std::string& label() const override { return label_; }
  void show() override;
  void hide() override;
  void focus() override;
  void unminimize() override;
  bool is_visible() const override;
  bool is_minimized() const override { return false; }
  bool is_maximized() const override;
  void set_always_on_top(bool on) override;
  void set_logical_size(double width, double height) override;
  void start_drag() override;
  void toggle_maximize() override;
  std::optional<Point> outer_position() const override;
  void set_outer_position(Point) override {}
  double scale_factor() const override { return 1.0; }
  std::vector<MonitorArea> monitors() const override { return {}; }

  std::map<std::string, int> calls;  // operation -> times called
  bool act = true;                   // false: record only

 private:
  GtkWindow* window_;
  std::string label_ = "main";
};

class WebViewHarness {
 public:
  // `hold_to_our_page`: the navigation policy of the program is attached too
  // (refused new windows with web addresses go to open_url).
  explicit WebViewHarness(bool hold_to_our_page = false);
  ~WebViewHarness();

  // Loads `html` at `url` (nebulark://localhost/... or other://site/...) and
  // waits for the load to finish.
  void load(const std::string& url, const std::string& html);
  // Serves `html` at `url` from now on, without loading it.
  void pages_for_test(const std::string& url, const std::string& html) { pages_[url] = html; }
  // Runs an async function body in the page and returns its JSON result.
  nlohmann::json run(const std::string& body);
  // Iterates the main loop until `done` holds or the time runs out.
  bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);
  void pump(int ms);
  // Screen position of the centre of the element matched by `selector`.
  Point screen_point(const std::string& selector);
  // Runs xdotool with the given arguments.
  void xdotool(const std::vector<std::string>& args);

  GtkWindow* window() const { return GTK_WINDOW(window_); }
  WebKitWebView* view() const { return view_; }
  const std::string& key() const { return key_; }

  PermissionSet permissions;
  // The program's operations and the tests' own "count_up" (channels).
  std::vector<OperationSpec> operation_list;
  OperationTable table;
  GtkTestWindow* gtk_window = nullptr;
  std::vector<nlohmann::json> shown_notifications;
  std::vector<std::string> served;  // every URL the page scheme handlers were asked for

 private:
  static void serve(WebKitURISchemeRequest* request, gpointer data);

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<GtkTestWindow> adapter_;
  std::map<std::string, std::string> pages_;  // URL without query -> html
  std::string key_;
};

}  // namespace nb::test
