// Dispatch of page calls: key check, lookup in the operation table with its
// permissions, argument decoding and channels, through the real operations
// and commands; and the table itself.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>

#include "host/operations/alarm_attention.h"
#include "host/operations/device_token_store.h"
#include "host/operations/dispatcher.h"
#include "host/operations/operation_table.h"
#include "host/operations/program_commands.h"
#include "host/operations/window_operations.h"
#include "host/shell/app.h"

namespace nb {
namespace {

// Has the form make_bridge_key produces, 64 lowercase hex digits, but is fixed so that tests can
// build near misses from it.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// Lies under the app origin, so entries limited to the local page accept it.
constexpr const char* kPage = "nebulark://localhost/index.html";

// Stands in for a real window and notes each recorded action as a word in a set, so tests can
// compare effects as plain text. The queries give fixed answers, and moving the window leaves no
// trace.
class RecordingWindow final : public Window {
 public:
  const std::string& label() const override { return label_; }
  void show() override { calls.insert("show"); }
  void hide() override { calls.insert("hide"); }
  void focus() override { calls.insert("focus"); }
  void unminimize() override { calls.insert("unminimize"); }
  bool is_visible() const override { return true; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return false; }
  void set_always_on_top(bool on) override { calls.insert(on ? "on_top" : "not_on_top"); }
  void set_logical_size(double w, double h) override {
    // Fractions are cut off, so the expected texts hold whole logical units.
    calls.insert("size " + std::to_string(int(w)) + "x" + std::to_string(int(h)));
  }
  void start_drag() override { calls.insert("drag"); }
  void toggle_maximize() override { calls.insert("toggle_maximize"); }
  std::optional<Point> outer_position() const override { return std::nullopt; }
  void set_outer_position(Point) override {}
  void set_demands_attention(bool on) override { calls.insert(on ? "attention" : "no_attention"); }
  // A factor other than 1 makes a missed conversion visible: a physical size of 800x80 must arrive
  // as 400x40.
  double scale_factor() const override { return 2.0; }
  std::vector<MonitorArea> monitors() const override { return {}; }

  // A set drops order and repeats, so a test can tell that an action happened but not how often or
  // when.
  std::set<std::string> calls;

 private:
  std::string label_ = "main";
};

// Keeps the last value it was given. The starting tooltip serves as a marker: finding it unchanged
// shows that no call got through to the tray.
class RecordingTray final : public Tray {
 public:
  const std::string& id() const override { return id_; }
  void set_tooltip(const std::string& text) override { tooltip = text; }
  void set_needs_attention(bool needed) override { needs_attention = needed; }
  std::string tooltip = "Nebulark Companion";
  bool needs_attention = false;

 private:
  std::string id_{kTrayId};
};

// The program's operations and one of the tests' own.
std::vector<OperationSpec> operations_with_test_one() {
  // The program's own list is copied, not changed. The extra operation is left to the permission
  // set, so listing it is not enough: it also needs a permission entry before a page may call it.
  std::vector<OperationSpec> list(program_operations().begin(), program_operations().end());
  list.push_back({"count_up", Caller::kPermissionSet});
  return list;
}

// Wires the real handlers to a recording window and tray, so a test sends a message as a page
// would and then looks at the answer, the recorded effects and the reported lines.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest()
      : permissions_(make_permission_set("https://nebulark.example")),
        list_(operations_with_test_one()),
        table_(permissions_, list_) {
    // The lookup knows one label, "main"; any other, such as "ghost", gives null and leads to the
    // "window not found" answer.
    register_window_operations(table_, [this](std::string_view label) -> Window* {
      return label == "main" ? &window_ : nullptr;
    });
    // The flag is read at each call, so a test can take the tray away halfway through without
    // registering anything again.
    register_program_commands(
        table_, [this] { return tray_present_ ? &tray_ : nullptr; },
        DeviceTokenStore::create("com.nebulark.test"));
    register_alarm_attention(
        table_, [this](std::string_view label) -> Window* { return label == "main" ? &window_ : nullptr; },
        [this] { return tray_present_ ? &tray_ : nullptr; });
  }

  // The two fields are separate because a refused call is still dispatched and answered with an
  // error, while a dropped one is neither.
  struct Result {
    bool dispatched = false;
    std::optional<json> answer;  // {"ok": ...} or {"err": ...}
  };

  // Sends one message through a fresh dispatcher; window, tray and report carry over between
  // calls. The reply writes into a local variable, so this suits handlers that answer before
  // dispatch returns.
  Result call(const json& message, const std::string& label = "main",
              const std::string& page = kPage) {
    Result result;
    Dispatcher dispatcher(table_, kKey,
                          [this](const std::string& line) { report_.push_back(line); });
    // A JSON string is sent as its raw text, which lets a test pass malformed input; any other
    // value is serialized first.
    result.dispatched = dispatcher.dispatch(
        message.is_string() ? message.get<std::string>() : message.dump(), CallSite{label, page},
        Reply([&](Outcome<json> outcome) { result.answer = answer_json(outcome); }),
        [](std::int64_t, json) {});
    return result;
  }

  // Builds a message with the right key, so a test that uses it gets past the key check and
  // exercises what comes after.
  static json msg(const std::string& cmd, json args = json::object()) {
    return json{{"cmd", cmd}, {"args", std::move(args)}, {"key", kKey}};
  }

  // Declaration order matters: members are initialized in this order, and the table is built from
  // the two before it.
  PermissionSet permissions_;
  std::vector<OperationSpec> list_;
  OperationTable table_;
  RecordingWindow window_;
  RecordingTray tray_;
  bool tray_present_ = true;
  std::vector<std::string> report_;
};

// Runs a table of calls with the right key and compares whole answers, so the exact error texts
// are fixed as well as the outcome.
TEST_F(DispatchTest, AnswersPermittedCallsAndRefusesTheRestWithTheirTexts) {
  struct Case {
    const char* what;
    json message;
    std::string label;
    std::string page;
    json answer;
  };
  const json ok = {{"ok", nullptr}};
  auto err = [](const std::string& text) { return json{{"err", text}}; };
  // Shared by the size cases below: a missing unit, a negative side and a side that is too large
  // all get this one text, whatever the actual type was.
  const json size_error =
      err("invalid args `value` for command `set_window_size`: invalid type: map, expected an "
          "object with the key Logical or Physical holding width and height");
  // An unknown name and a known but forbidden one get the same wording, so the answer does not
  // tell a page which operations exist. The argument errors come from calls that were permitted,
  // which shows that permission is checked before arguments are decoded.
  const std::vector<Case> cases = {
      {"permitted window operation", msg("hide_window", {{"label", "main"}}), "main", kPage, ok},
      {"permitted, acts on the calling window", msg("start_window_drag"), "main", kPage, ok},
      {"refused window change", msg("close_window", {{"label", "main"}}), "main", kPage,
       err("Command close_window not allowed by ACL")},
      {"window-state operation refused", msg("window_state_save"), "main", kPage,
       err("Command window_state_save not allowed by ACL")},
      {"unknown name", msg("frobnicate"), "main", kPage,
       err("Command frobnicate not allowed by ACL")},
      {"permitted, but not an operation of the program", msg("window_title"), "main", kPage,
       err("Command window_title not allowed by ACL")},
      {"remote page", msg("hide_window", {{"label", "main"}}), "main", "https://evil.example/",
       err("Command hide_window not allowed by ACL")},
      {"look-alike origin", msg("show_window", {{"label", "main"}}), "main",
       "nebulark://localhost.evil.example/", err("Command show_window not allowed by ACL")},
      {"another window", msg("focus_window", {{"label", "main"}}), "settings", kPage,
       err("Command focus_window not allowed by ACL")},
      {"commands bypass the permission set", msg("set_tray_status", {{"tooltip", "Docked"}}),
       "settings", "https://elsewhere.example/", ok},
      {"missing key", msg("set_tray_status"), "main", kPage,
       err("invalid args `tooltip` for command `set_tray_status`: command set_tray_status "
           "missing required key tooltip")},
      {"null arguments count as none", json{{"cmd", "set_tray_status"}, {"args", nullptr}, {"key", kKey}},
       "main", kPage,
       err("invalid args `tooltip` for command `set_tray_status`: command set_tray_status "
           "missing required key tooltip")},
      {"ill-typed argument", msg("set_always_on_top", {{"label", "main"}, {"value", "yes"}}),
       "main", kPage,
       err("invalid args `value` for command `set_always_on_top`: invalid type: string \"yes\", "
           "expected a boolean")},
      {"missing label", msg("show_window"), "main", kPage,
       err("invalid args `label` for command `show_window`: command show_window missing "
           "required key label")},
      {"size without Logical", msg("set_window_size", {{"label", "main"}, {"value", {{"width", 400}}}}),
       "main", kPage, size_error},
      {"size past any screen", msg("set_window_size", {{"label", "main"}, {"value", {{"Logical", {{"width", 1e10}, {"height", 300}}}}}}),
       "main", kPage, size_error},
      {"physical size past any screen", msg("set_window_size", {{"label", "main"}, {"value", {{"Physical", {{"width", 800}, {"height", 32770}}}}}}),
       "main", kPage, size_error},
      {"negative size", msg("set_window_size", {{"label", "main"}, {"value", {{"Logical", {{"width", -1}, {"height", 300}}}}}}),
       "main", kPage, size_error},
      {"missing window", msg("hide_window", {{"label", "ghost"}}), "main", kPage,
       err("window not found: ghost")},
  };
  for (const Case& c : cases) {
    Result r = call(c.message, c.label, c.page);
    // Refusals count as dispatched too, since the key was right.
    EXPECT_TRUE(r.dispatched) << c.what;
    ASSERT_TRUE(r.answer) << c.what;
    EXPECT_EQ(*r.answer, c.answer) << c.what;
  }
  // Refused and ill-formed arguments go back to the page as answers and leave no line in the
  // report.
  EXPECT_TRUE(report_.empty());
  // All cases share one window, so this also proves that the refused and failed ones did nothing:
  // just the permitted hide and the drag remain.
  EXPECT_EQ(window_.calls, (std::set<std::string>{"hide", "drag"}));
}

// Checks that each permitted window operation has its own effect and no other.
TEST_F(DispatchTest, WindowOperationsReachTheWindow) {
  struct Case {
    json message;
    const char* effect;
  };
  // The sizes cover a logical one passed through, a physical one divided by the scale factor
  // (800x80 at 2.0 becomes 400x40), and 16384, which is still accepted. A physical height of 32770
  // is refused in the test above; it would be 16385 logical.
  for (const Case& c : std::initializer_list<Case>{
           {msg("show_window", {{"label", "main"}}), "show"},
           {msg("focus_window", {{"label", "main"}}), "focus"},
           {msg("unminimize_window", {{"label", "main"}}), "unminimize"},
           {msg("set_always_on_top", {{"label", "main"}, {"value", false}}), "not_on_top"},
           {msg("set_window_size", {{"label", "main"}, {"value", {{"Logical", {{"width", 400}, {"height", 217}}}}}}),
            "size 400x217"},
           {msg("set_window_size", {{"label", "main"}, {"value", {{"Physical", {{"width", 800}, {"height", 80}}}}}}),
            "size 400x40"},
           {msg("set_window_size", {{"label", "main"}, {"value", {{"Logical", {{"width", 16384}, {"height", 16384}}}}}}),
            "size 16384x16384"},
           {msg("toggle_window_maximize"), "toggle_maximize"},
       }) {
    // Cleared for each case so that the comparison with a single effect is exact.
    window_.calls.clear();
    Result r = call(c.message);
    ASSERT_TRUE(r.answer);
    EXPECT_EQ(*r.answer, (json{{"ok", nullptr}})) << c.message.dump();
    EXPECT_EQ(window_.calls, std::set<std::string>{c.effect}) << c.message.dump();
  }
}

TEST_F(DispatchTest, TrayStatusSetsTheTooltipAndSucceedsWithoutATray) {
  // A line break must arrive unchanged, and an empty text is a valid value that clears the
  // tooltip, unlike a missing key, which is an error.
  for (const char* text : {"Flying to Vega\n3m 20s", ""}) {
    Result r = call(msg("set_tray_status", {{"tooltip", text}}));
    EXPECT_EQ(*r.answer, (json{{"ok", nullptr}}));
    EXPECT_EQ(tray_.tooltip, text);
  }
  // From here the lookup gives null, yet the page must still get success.
  tray_present_ = false;
  Result r = call(msg("set_tray_status", {{"tooltip", "gone"}}));
  EXPECT_EQ(*r.answer, (json{{"ok", nullptr}}));
}

// Follows one flag to both receivers, on and off again, then tries the calls that must leave it
// alone.
TEST_F(DispatchTest, AlarmRingingAsksTheTrayAndTheCallingWindowForAttention) {
  const json ok = {{"ok", nullptr}};
  EXPECT_EQ(call(msg("set_alarm_ringing", {{"value", true}})).answer, ok);
  EXPECT_TRUE(tray_.needs_attention);
  EXPECT_TRUE(window_.calls.count("attention"));
  EXPECT_EQ(call(msg("set_alarm_ringing", {{"value", false}})).answer, ok);
  EXPECT_FALSE(tray_.needs_attention);
  EXPECT_TRUE(window_.calls.count("no_attention"));

  // A value that is no boolean is refused and changes nothing.
  Result bad = call(msg("set_alarm_ringing", {{"value", "yes"}}));
  ASSERT_TRUE(bad.answer && bad.answer->contains("err")) << bad.answer->dump();
  // The flag was switched off just before, so a handler that took "yes" for true would show here.
  EXPECT_FALSE(tray_.needs_attention);
  // Only our page in the main window may say so.
  EXPECT_EQ(call(msg("set_alarm_ringing", {{"value", true}}), "main", "https://evil.example/").answer,
            (json{{"err", "Command set_alarm_ringing not allowed by ACL"}}));
  // Unlike set_tray_status, this operation depends on the permission set, so a foreign page is
  // refused before the handler runs.
  EXPECT_FALSE(tray_.needs_attention);
  // Without a tray icon it still succeeds.
  tray_present_ = false;
  EXPECT_EQ(call(msg("set_alarm_ringing", {{"value", true}})).answer, ok);
}

// A call with a bad key must be silent towards the page, change nothing and leave a report line
// that gives no key away.
TEST_F(DispatchTest, CallsWithoutTheRightKeyGetNoAnswerAndALineWithoutEitherKey) {
  // Differs in one character and keeps the length, so a check of the length or of the first
  // characters alone would let it through.
  const std::string wrong = std::string(kKey).replace(10, 1, "X");
  // The first message would be permitted with the right key. The tray messages need no permission,
  // so the key check is all that stops them; they try a key that is absent, empty, one digit too
  // long or a number. The last two are text that is no JSON and a name with a line break.
  const std::vector<json> messages = {
      json{{"cmd", "hide_window"}, {"args", {{"label", "main"}}}, {"key", wrong}},
      json{{"cmd", "set_tray_status"}, {"args", {{"tooltip", "x"}}}},
      json{{"cmd", "set_tray_status"}, {"args", {{"tooltip", "x"}}}, {"key", ""}},
      json{{"cmd", "set_tray_status"}, {"args", {{"tooltip", "x"}}}, {"key", std::string(kKey) + "0"}},
      json{{"cmd", "set_tray_status"}, {"args", {{"tooltip", "x"}}}, {"key", 42}},
      json("not json at all"),
      json{{"cmd", "x\nforged log line"}, {"key", "nope"}},
  };
  for (const json& m : messages) {
    Result r = call(m);
    EXPECT_FALSE(r.dispatched) << m.dump();
    EXPECT_FALSE(r.answer) << m.dump();
  }
  EXPECT_TRUE(window_.calls.empty());
  EXPECT_EQ(tray_.tooltip, "Nebulark Companion");
  // Exactly one line per message, so no failure goes unreported and none is reported twice.
  ASSERT_EQ(report_.size(), messages.size());
  // Neither the expected nor the received key may appear, and a line break from the message must
  // not split the entry into two log lines.
  for (const auto& line : report_) {
    EXPECT_EQ(line.find(kKey), std::string::npos) << line;
    EXPECT_EQ(line.find(wrong), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

TEST_F(DispatchTest, MessagesNestedTooDeeplyAreDropped) {
  // Writes the message as text, so the depth is reached without building a nested value first. The
  // key is right and the extra argument is not needed, which leaves the depth as the one
  // difference between the two calls.
  auto nested = [](int depth) {
    return json(std::string(R"({"cmd":"set_tray_status","key":")") + kKey +
                R"(","args":{"tooltip":"Docked","extra":)" + std::string(depth, '[') +
                std::string(depth, ']') + "}}");
  };
  // Parsing that recursed this deep could exhaust the stack, so the message has to be dropped like
  // unreadable text, without an answer.
  Result deep = call(nested(100000));
  EXPECT_FALSE(deep.dispatched);
  EXPECT_FALSE(deep.answer);
  EXPECT_EQ(tray_.tooltip, "Nebulark Companion");
  // Moderate nesting still works. The test fixes no exact limit, just that it lies somewhere
  // between 40 and 100000.
  Result shallow = call(nested(40));
  EXPECT_TRUE(shallow.dispatched);
  EXPECT_EQ(shallow.answer, (json{{"ok", nullptr}}));
  EXPECT_EQ(tray_.tooltip, "Docked");
}

// Uses a test operation that sends three messages and then replies, to check how a channel
// argument is decoded and delivered.
TEST_F(DispatchTest, ChannelsCarryMessagesInOrderToTheirId) {
  // Added after the table was built and still effective, so the table must refer to this set and
  // not to a copy. The entry's defaults limit it to the main window and the local page.
  permissions_.groups.push_back({"test", {PermissionEntry{"count_up"}}});
  table_.add("count_up", [](const json& args, const CallContext& context, Reply reply) {
    Channel channel = context.open_channel(args.at("onEvent"));
    // A malformed channel argument does not throw; it gives an invalid channel, which the handler
    // has to check before sending.
    if (!channel.valid()) return reply.error("no channel");
    for (int i = 1; i <= 3; ++i) channel.send(json{{"n", i}});
    reply.ok();
  });
  Dispatcher dispatcher(table_, kKey);
  std::vector<std::pair<std::int64_t, json>> delivered;
  std::optional<json> answer;
  // Clears the previous answer first, so a call that gives none cannot pass on a stale one.
  // Delivered messages are kept across runs.
  auto run = [&](json args) {
    answer.reset();
    dispatcher.dispatch(msg("count_up", std::move(args)).dump(), CallSite{"main", kPage},
                        Reply([&](Outcome<json> o) { answer = answer_json(o); }),
                        [&](std::int64_t id, json m) { delivered.emplace_back(id, std::move(m)); });
  };
  run({{"onEvent", {{"__channel", 7}}}});
  EXPECT_EQ(*answer, (json{{"ok", nullptr}}));
  // Must stop the test on failure, because the loop below indexes three elements.
  ASSERT_EQ(delivered.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(delivered[i].first, 7);
    EXPECT_EQ(delivered[i].second, (json{{"n", i + 1}}));
  }
  // Three ways to be no channel: a string in place of an object, a negative id, and an object with
  // another key.
  for (json bad : {json("7"), json{{"__channel", -1}}, json{{"id", 7}}}) {
    run({{"onEvent", bad}});
    EXPECT_EQ(*answer, (json{{"err", "no channel"}})) << bad.dump();
  }
}

// The table accepts a handler just for names on its list, and one for each, so a misspelt or
// doubled registration fails at once.
TEST(OperationTable, TakesAHandlerOnlyForEachListedOperationOnce) {
  const PermissionSet permissions = make_permission_set("https://nebulark.example");
  const OperationSpec list[] = {{"set_tray_status", Caller::kEveryPage},
                                {"hide_window", Caller::kPermissionSet},
                                {"show_window", Caller::kPermissionSet}};
  OperationTable table(permissions, list);
  auto nothing = [](const json&, const CallContext&, Reply) {};
  // A std::logic_error, since registering a name off the list is a programming mistake and not bad
  // input.
  EXPECT_THROW(table.add("close_window", nothing), std::logic_error);
  table.add("set_tray_status", nothing);
  table.add("hide_window", nothing);
  EXPECT_THROW(table.add("hide_window", nothing), std::logic_error);
  // Lists what is still to be registered: of three names, two have handlers by now.
  EXPECT_EQ(table.without_handler(), std::vector<std::string_view>{"show_window"});
  EXPECT_NE(table.handler("hide_window"), nullptr);
  // A listed name without a handler and an unlisted name look the same to this lookup.
  EXPECT_EQ(table.handler("show_window"), nullptr);
  EXPECT_EQ(table.handler("close_window"), nullptr);
}

// Each byte takes two hex digits, hence 64 characters. Two calls must differ, so a constant key
// would fail.
TEST(BridgeKey, IsFreshHexOfThirtyTwoBytes) {
  const std::string a = make_bridge_key(), b = make_bridge_key();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(ScriptJson, EscapesWhatCouldBreakOutOfAScript) {
  // The line separator and the byte that is not valid UTF-8 both come out as ASCII escapes; the
  // bad byte is replaced by U+FFFD instead of making the call fail.
  EXPECT_EQ(to_script_json(json("a\u2028</script>\xff")), "\"a\\u2028</script>\\ufffd\"");
}

}  // namespace
}  // namespace nb
