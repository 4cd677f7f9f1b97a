// The application core's start-up contract: the order of the service hooks,
// the window and the setup step, the ways start-up fails and what each
// prints, and exit during start-up. Needs a display (desktop-session.sh).
#include "host/shell/app.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/registered_operations.h"

namespace nb {
namespace {

using Log = std::vector<std::string>;

// Only the label and the hold on the web view are real here; the other members do nothing or
// return fixed values, so a test can't learn anything from them.
class FakeWindow final : public Window {
 public:
  // Takes over the web view, as the real window does.
  FakeWindow(std::string label, WebKitWebView* view) : label_(std::move(label)), view_(view) {
    // A new GTK widget starts with a floating reference. Sinking it makes this object an owner,
    // and the unref in the destructor gives that one reference back.
    g_object_ref_sink(view_);
  }
  ~FakeWindow() override { g_object_unref(view_); }
  const std::string& label() const override { return label_; }
  void show() override {}
  void hide() override {}
  void focus() override {}
  void unminimize() override {}
  bool is_visible() const override { return true; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return false; }
  void set_always_on_top(bool) override {}
  void set_logical_size(double, double) override {}
  void start_drag() override {}
  void toggle_maximize() override {}
  std::optional<Point> outer_position() const override { return std::nullopt; }
  void set_outer_position(Point) override {}
  double scale_factor() const override { return 1; }
  std::vector<MonitorArea> monitors() const override { return {}; }

 private:
  std::string label_;
  WebKitWebView* view_;
};

// Records its hooks; optionally fails or ends start-up in setup().
class RecordingService final : public Service {
 public:
  enum class OnSetup { Nothing, Throw, Exit };
  RecordingService(std::string name, Log& log, OnSetup on_setup = OnSetup::Nothing)
      : name_(std::move(name)), log_(log), on_setup_(on_setup) {}
  std::string_view name() const override { return name_; }
  void setup(App& app) override {
    // Logged before the throw or the exit, so a service that ends start-up still leaves its setup
    // entry.
    log_.push_back(name_ + ".setup");
    if (on_setup_ == OnSetup::Throw) throw std::runtime_error("port in use");
    if (on_setup_ == OnSetup::Exit) app.exit(0);
  }
  void register_operations(OperationRegistry& registry) override {
    log_.push_back(name_ + ".operations");
    // The name is derived from the service's, so "second" registers "second_op". The handler never
    // answers its reply, because the tests only look the operation up and don't call it.
    registry.add(name_ + "_op", [](const json&, const CallContext&, Reply) {});
  }
  void window_ready(App&, Window& window) override {
    log_.push_back(name_ + ".ready " + window.label());
  }
  void window_event(App&, Window&, const WindowEvent&) override { log_.push_back(name_ + ".event"); }
  void run_exit(App&) override { log_.push_back(name_ + ".exit"); }

 private:
  std::string name_;
  // Refers to the fixture's log, which outlives each App and its services because the tests keep
  // the App in a local variable.
  Log& log_;
  OnSetup on_setup_;
};

struct Outcome {
  int code;
  std::string stderr_text;
};

class AppStartup : public ::testing::Test {
 protected:
  // gtk_init_check reports a missing display by returning false, where gtk_init would end the
  // whole test program.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display"; }

  AppStartup() {
    settings_.identifier = "com.nebulark.companion.test";
    // The label keeps its default, "main", which the expected logs and the window lookups rely on.
    MainWindowSpec main;
    main.title = "Test";
    settings_.windows.push_back(main);
  }

  void add(App& app, const std::string& name,
           RecordingService::OnSetup on_setup = RecordingService::OnSetup::Nothing) {
    app.add_service(std::make_unique<RecordingService>(name, log_, on_setup));
  }

  // Gives the App a hook and a factory that log when they are called, which places the making of
  // the view and of the window in the same sequence as the service hooks.
  void wire(App& app) {
    app.add_web_view_hook([this](App&, WebKitWebView*) { log_.push_back("web view hook"); });
    app.set_window_factory([this](App&, const MainWindowSpec& spec, WebKitWebView* view) {
      log_.push_back("window " + spec.label);
      return std::make_unique<FakeWindow>(spec.label, view);
    });
  }

  // The capture covers run() alone and is closed before returning, since googletest allows just
  // one capture of standard error at a time.
  Outcome run(App& app) {
    testing::internal::CaptureStderr();
    int code = app.run();
    return {code, testing::internal::GetCapturedStderr()};
  }

  ShellSettings settings_;
  test::RegisteredOperations operations_;
  Log log_;
};

TEST_F(AppStartup, HooksRunInOrderAroundTheLoop) {
  App app(settings_, operations_);
  add(app, "first");
  add(app, "second");
  wire(app);
  app.set_setup_step([this](App& a) {
    log_.push_back("setup step");
    // Posted work waits for the event loop, so "loop" must come after the ready hooks even though
    // it is queued before them. Its exit(3) is what ends the loop and becomes run()'s result.
    a.post_to_main([this, &a] {
      log_.push_back("loop");
      a.exit(3);
    });
  });
  Outcome result = run(app);
  EXPECT_EQ(result.code, 3);
  EXPECT_EQ(result.stderr_text, "");
  // Each phase finishes for both services before the next begins: both setups come before the
  // first operations entry, and both ready hooks before the loop.
  EXPECT_EQ(log_, (Log{"first.setup", "second.setup", "first.operations", "second.operations",
                       "web view hook", "window main", "setup step", "first.ready main",
                       "second.ready main", "loop", "first.exit", "second.exit"}));
  EXPECT_NE(operations_.find("second_op"), nullptr);
  EXPECT_NE(app.window("main"), nullptr);
  EXPECT_EQ(app.window("other"), nullptr);
}

TEST_F(AppStartup, WindowEventsReachServicesBeforeTheHandler) {
  App app(settings_, operations_);
  add(app, "svc");
  wire(app);
  app.set_window_event_handler([this](App&, Window&, const WindowEvent&) { log_.push_back("handler"); });
  // Exiting from the setup step ends run() early, yet the window has been made by then, so the
  // lookup of "main" below finds it.
  app.set_setup_step([](App& a) { a.exit(0); });
  ASSERT_EQ(run(app).code, 0);
  // Drops the start-up entries so that the comparison sees the dispatched event alone.
  log_.clear();
  app.dispatch_window_event(*app.window("main"), WindowEvent{WindowEvent::Kind::CloseRequested, {}, {}});
  EXPECT_EQ(log_, (Log{"svc.event", "handler"}));
}

TEST_F(AppStartup, FailuresEndStartUpWithTheirMessage) {
  struct Case {
    const char* what;
    RecordingService::OnSetup on_setup;
    bool step_throws;
    int code;
    std::string stderr_text;
    Log log;
  };
  // The "later" service shows how far start-up got. It is missing from the first and third logs,
  // where "svc" stops start-up in its own setup, and present in the second, where the failure
  // comes only after the window is made.
  const Case cases[] = {
      {"a service fails to set up", RecordingService::OnSetup::Throw, false, 101,
       "error encountered while running the application: port in use\n",
       {"svc.setup"}},
      {"the setup step fails", RecordingService::OnSetup::Nothing, true, 101,
       "Failed to setup app: error encountered during setup hook: no tray\n",
       {"svc.setup", "later.setup", "svc.operations", "later.operations", "web view hook",
        "window main"}},
      // A second copy handing over: no window, no exit hooks, status as given.
      {"a service ends start-up", RecordingService::OnSetup::Exit, false, 0, "", {"svc.setup"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    // Each case gets a fresh App, but operations_ is shared by them all. Only the second case gets
    // as far as registering, so no name is added twice.
    App app(settings_, operations_);
    add(app, "svc", c.on_setup);
    add(app, "later");
    wire(app);
    if (c.step_throws) app.set_setup_step([](App&) { throw std::runtime_error("no tray"); });
    Outcome result = run(app);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.stderr_text, c.stderr_text);
    EXPECT_EQ(log_, c.log);
  }
}

}  // namespace
}  // namespace nb
