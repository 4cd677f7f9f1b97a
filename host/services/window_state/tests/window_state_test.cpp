// The window-state file across one run: load, restore, moves, exit, save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/base/user_files.h"
#include "host/services/window_state/window_state_file.h"
#include "host/services/window_state/window_state_tracker.h"

namespace nb {
namespace {

namespace fs = std::filesystem;

// Builds the text of a whole state file holding one window, "main". Every key is present because a
// record with keys missing is rejected, as the IncompleteRecordIsCorrupt case shows; only the
// position, the previous position and the maximized flag vary.
std::string record_json(int x, int y, int prev_x, int prev_y, bool maximized = false) {
  return R"({"main":{"width":0,"height":0,"x":)" + std::to_string(x) + R"(,"y":)" +
         std::to_string(y) + R"(,"prev_x":)" + std::to_string(prev_x) + R"(,"prev_y":)" +
         std::to_string(prev_y) + R"(,"maximized":)" + (maximized ? "true" : "false") +
         R"(,"visible":true,"decorated":true,"fullscreen":false}})";
}

// One position report from the window system. A minimized report still carries a position, but not
// one the window should come back to.
struct Move {
  Point to;
  bool minimized = false;
};

// One row of the run table. The rows fill it by position, so adding or reordering a field here
// means changing every row below.
struct RunCase {
  // Becomes part of the test's name through the lambda at the end of the table, so it must be
  // unique and hold only letters, digits and underscores.
  const char* name;
  std::optional<std::string> file_before;  // nothing: no file
  std::vector<MonitorArea> monitors;
  Point placed;                       // where the system puts the new window
  std::optional<Point> restored_to;   // expected restore target
  std::vector<Move> moves;            // after the window is ready
  bool minimized_at_exit = false;
  WindowStateRecord saved;            // the "main" record in the file after exit
};

// The second monitor starts where the first ends and 200 higher, so it covers x from 1280 to 3199
// and y from -200 to 879. That makes a negative y such as (2000, -100) a valid position.
const std::vector<MonitorArea> kOneMonitor = {{{0, 0}, {1280, 800}, 1.0}};
const std::vector<MonitorArea> kTwoMonitors = {{{0, 0}, {1280, 800}, 1.0},
                                               {{1280, -200}, {1920, 1080}, 1.0}};

// Leaves the remaining fields at their defaults, so comparing against the result also checks
// those: zero size, visible, decorated, neither maximized nor fullscreen.
WindowStateRecord at(int x, int y, int prev_x = 0, int prev_y = 0) {
  WindowStateRecord r;
  r.x = x, r.y = y, r.prev_x = prev_x, r.prev_y = prev_y;
  return r;
}

class WindowStateRun : public ::testing::TestWithParam<RunCase> {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/nb-window-state-XXXXXX";
    dir_ = mkdtemp(pattern);
    // The subfolder is not created here, so in cases without a file the save has to make it.
    path_ = dir_ + "/com.example.app/.window-state.json";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string dir_;
  std::string path_;
};

// What the service does over one run, with the window's side played here.
TEST_P(WindowStateRun, SavesWhatTheNextRunRestores) {
  const RunCase& c = GetParam();
  // The stream does not create folders, so the parent must exist before the file is written.
  if (c.file_before) {
    fs::create_directories(fs::path(path_).parent_path());
    std::ofstream(path_) << *c.file_before;
  }

  WindowStateTracker tracker;
  // Missing and corrupt files take this same path: loading them yields a map without usable
  // records instead of an error.
  tracker.load(load_window_state_file(path_));

  Point window = c.placed;
  // Besides choosing a target, this starts tracking the window and notes where it was placed. In
  // the first-run case the placement (40, 60) therefore turns up as the previous position after
  // the move to (300, 200).
  auto target = tracker.restore("main", window, c.monitors);
  // Stops the test on a mismatch, so that `restored_to` can be dereferenced below whenever there
  // is a target.
  ASSERT_EQ(target.has_value(), c.restored_to.has_value());
  if (target) {
    EXPECT_EQ(target->x, c.restored_to->x);
    EXPECT_EQ(target->y, c.restored_to->y);
    // The window system reports the restore's own move after a while.
    window = *target;
    // Reporting the target position is what ends the restore; until then the tracker ignores
    // moves, and those of the case would be lost.
    tracker.moved("main", window, false);
  }
  for (const Move& m : c.moves) {
    // `window` keeps the last real position, since that is what is handed over at exit. With the
    // minimized report of (-32000, -32000) it stays at (500, 300).
    if (!m.minimized) window = m.to;
    tracker.moved("main", m.to, m.minimized);
  }
  tracker.refresh("main", window, false, c.minimized_at_exit);
  auto saved_file = save_window_state_file(path_, tracker.snapshot());
  ASSERT_TRUE(saved_file) << saved_file.error();

  auto text = read_whole_file(path_);
  ASSERT_TRUE(text);
  // Parsed directly from the text, because this reports a malformed file while the loading
  // function only returns a map.
  auto saved = parse_window_states(*text);
  ASSERT_TRUE(saved) << *text;
  ASSERT_EQ(saved->size(), 1u);
  const WindowStateRecord& r = saved->at("main");
  EXPECT_EQ(r, c.saved) << *text;
  EXPECT_EQ(r.width, 0u);
  EXPECT_EQ(r.height, 0u);
}

// Each case isolates one rule. The point (1280, 800) counts as off a 1280 by 800 monitor, whose
// last pixel is (1279, 799). A maximized record restores its previous position, here (300, 400)
// instead of (0, 0). An all-zero position counts as no state even though it lies on the monitor.
// After moves from (10, 10) to (100, 100) and (200, 150), the previous position is (100, 100):
// each recorded move pushes the old position back by one, while the final refresh at the same
// place does not.
INSTANTIATE_TEST_SUITE_P(
    Runs, WindowStateRun,
    ::testing::Values(
        RunCase{"FirstRunWritesLastPosition", std::nullopt, kOneMonitor, {40, 60}, std::nullopt,
                {{{300, 200}}}, false, at(300, 200, 40, 60)},
        RunCase{"SavedPositionOnMonitorIsRestored", record_json(1200, 30, 1180, 25), kOneMonitor,
                {0, 0}, Point{1200, 30}, {}, false, at(1200, 30, 1180, 25)},
        RunCase{"SavedPositionOnSecondMonitorIsRestored", record_json(2000, -100, 5, 5),
                kTwoMonitors, {0, 0}, Point{2000, -100}, {}, false, at(2000, -100, 5, 5)},
        RunCase{"PositionOffEveryMonitorIsIgnored", record_json(3000, 30, 1, 2), kOneMonitor,
                {10, 10}, std::nullopt, {}, false, at(10, 10, 1, 2)},
        RunCase{"RightAndBottomEdgesAreOutside", record_json(1280, 800, 0, 0), kOneMonitor,
                {10, 10}, std::nullopt, {}, false, at(10, 10)},
        RunCase{"MaximizedRecordRestoresPreviousPosition", record_json(0, 0, 300, 400, true),
                kOneMonitor, {10, 10}, Point{300, 400}, {}, false,
                [] { auto r = at(300, 400, 300, 400); r.maximized = true; return r; }()},
        RunCase{"DefaultRecordCountsAsNoState", record_json(0, 0, 0, 0), kOneMonitor, {40, 60},
                std::nullopt, {}, false, at(40, 60)},
        RunCase{"TwoMovesKeepTheFirstAsPrevious", std::nullopt, kOneMonitor, {10, 10},
                std::nullopt, {{{100, 100}}, {{200, 150}}}, false, at(200, 150, 100, 100)},
        RunCase{"MovesWhileMinimizedAreIgnored", record_json(500, 300, 400, 200), kOneMonitor,
                {0, 0}, Point{500, 300}, {{{-32000, -32000}, true}}, true, at(500, 300, 400, 200)},
        RunCase{"CorruptFileIsOverwritten", std::string("{\"main\": {\"x\": 1,"), kOneMonitor,
                {5, 6}, std::nullopt, {}, false, at(5, 6)},
        RunCase{"IncompleteRecordIsCorrupt", std::string(R"({"main":{"x":700,"y":70}})"),
                kOneMonitor, {5, 6}, std::nullopt, {}, false, at(5, 6)}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the exact text, so key order, indentation and the absence of a final newline are all
// fixed.
TEST(WindowStateFormat, WritesKeysInOrderWithTwoSpaceIndent) {
  WindowStateMap states{{"main", at(1200, 30, 1180, 25)}};
  EXPECT_EQ(serialize_window_states(states),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 0,\n"
            "    \"height\": 0,\n"
            "    \"x\": 1200,\n"
            "    \"y\": 30,\n"
            "    \"prev_x\": 1180,\n"
            "    \"prev_y\": 25,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
}

TEST(WindowStateFormat, ReadsRecordsIgnoringUnknownKeysAndRejectsBadOnes) {
  // The negative x must be accepted, since a monitor may lie left of the origin.
  auto ok = parse_window_states(
      R"({"main":{"width":0,"height":0,"x":-5,"y":7,"prev_x":1,"prev_y":2,"maximized":false,)"
      R"("visible":true,"decorated":true,"fullscreen":false,"extra":"x"}})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->at("main"), at(-5, 7, 1, 2));

  // In turn: no text, an array at the top, a record that is not an object, a null, a negative
  // width and a coordinate given as a string. Unlike x and y, sizes are unsigned.
  for (const char* bad : {"", "[]", "{\"main\": 3}", "null",
                          R"({"main":{"width":-1,"height":0,"x":0,"y":0,"prev_x":0,"prev_y":0,)"
                          R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
                          R"({"main":{"width":0,"height":0,"x":"1","y":0,"prev_x":0,"prev_y":0,)"
                          R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false}})"})
    EXPECT_FALSE(parse_window_states(bad)) << bad;

  // A file nested without end is no state the program wrote.
  const std::string deep = R"({"main":{"width":0,"height":0,"x":0,"y":0,"prev_x":0,"prev_y":0,)"
                           R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false,"extra":)" +
                           std::string(100000, '[') + std::string(100000, ']') + "}}";
  // The brackets balance and sit under an unknown key, which is otherwise ignored, so the depth
  // alone must cause the refusal. It has to be an ordinary failure and not an exhausted stack.
  EXPECT_FALSE(parse_window_states(deep));
}

TEST(WindowStateTracking, MovesBeforeTheWindowIsReadyOrDuringARestoreAreNotRecorded) {
  WindowStateTracker tracker;
  tracker.load(*parse_window_states(record_json(600, 100, 0, 0)));
  tracker.moved("main", {1, 1}, false);  // not tracked yet
  ASSERT_TRUE(tracker.restore("main", Point{0, 0}, kOneMonitor));
  // The window manager's first placement arrives before the restore lands.
  tracker.moved("main", {20, 20}, false);
  // The report of (20, 20) differs from the target (600, 100), so it neither ends the restore nor
  // changes the record.
  EXPECT_TRUE(tracker.restoring("main"));
  tracker.moved("main", {600, 100}, false);
  EXPECT_FALSE(tracker.restoring("main"));
  // The landing move leaves the previous position at (0, 0); only the next real move shifts (600,
  // 100) into it.
  EXPECT_EQ(tracker.snapshot().at("main"), at(600, 100));
  tracker.moved("main", {650, 120}, false);
  EXPECT_EQ(tracker.snapshot().at("main"), at(650, 120, 600, 100));
}

// Covers a window system that never reports the requested position. The record already holds the
// target by then, so the first move after `end_restore` makes (600, 100) the previous position,
// not the initial (0, 0).
TEST(WindowStateTracking, RestoreThatNeverLandsStopsBlockingMovesWhenEnded) {
  WindowStateTracker tracker;
  tracker.load(*parse_window_states(record_json(600, 100, 0, 0)));
  ASSERT_TRUE(tracker.restore("main", Point{0, 0}, kOneMonitor));
  tracker.end_restore("main");
  tracker.moved("main", {610, 90}, false);
  EXPECT_EQ(tracker.snapshot().at("main"), at(610, 90, 600, 100));
}

TEST(WindowStateFile, SaveReplacesTheFileWithoutLeavingTemporaries) {
  char pattern[] = "/tmp/nb-window-state-XXXXXX";
  std::string dir = mkdtemp(pattern);
  // Neither a nor b exists yet, so the first save must create both levels, and the second must
  // replace an existing file.
  std::string path = dir + "/a/b/.window-state.json";
  ASSERT_TRUE(save_window_state_file(path, {{"main", at(1, 2)}}));
  ASSERT_TRUE(save_window_state_file(path, {{"main", at(3, 4)}}));
  EXPECT_EQ(load_window_state_file(path).at("main"), at(3, 4));
  int files = 0;
  // The iterator also returns names starting with a dot, so a hidden temporary left behind would
  // raise the count above one.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir + "/a/b")) ++files;
  EXPECT_EQ(files, 1);
  fs::remove_all(dir);
}

TEST(UserConfigHome, PrefersAbsoluteXdgConfigHomeThenHome) {
  const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
  const char* saved_home = std::getenv("HOME");
  // Copies are taken because setenv may invalidate what getenv returned. From here on the pointers
  // serve only to tell an unset variable from an empty one.
  std::string xdg = saved_xdg ? saved_xdg : "", home = saved_home ? saved_home : "";

  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  setenv("HOME", "/h", 1);
  EXPECT_EQ(user_config_home(), "/x/config");
  // A relative value is treated as if the variable were unset, giving the folder below HOME.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(user_config_home(), "/h/.config");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(user_config_home(), "/h/.config");

  // The environment belongs to the whole process, so later tests would see these values. A
  // variable that was unset is removed again, not set to empty.
  saved_xdg ? setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  saved_home ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
}  // namespace nb
