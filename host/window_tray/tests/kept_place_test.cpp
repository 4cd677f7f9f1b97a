/*
 * Drives KeptPlace without a window, making the calls in the orders a window could and feeding in
 * reported positions. expect_steps() plays its reports into one object in sequence, so a verdict
 * can depend on the calls and reports before it. A verdict tells whether the report is the
 * player's move and where, if anywhere, to move the bar back to.
 */
#include "host/window_tray/kept_place.h"

#include <gtest/gtest.h>

#include <vector>

namespace nb {
namespace {

struct Step {
  Point reported;
  bool players_move;
  std::optional<Point> move_back;
};

void expect_steps(KeptPlace& place, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    auto verdict = place.reported(steps[i].reported);
    EXPECT_EQ(verdict.players_move, steps[i].players_move) << "step " << i;
    // Ends this helper on a mismatch, since the reads below would dereference an empty optional.
    // The calling test still goes on.
    ASSERT_EQ(verdict.move_back.has_value(), steps[i].move_back.has_value()) << "step " << i;
    if (steps[i].move_back) {
      EXPECT_EQ(verdict.move_back->x, steps[i].move_back->x) << "step " << i;
      EXPECT_EQ(verdict.move_back->y, steps[i].move_back->y) << "step " << i;
    }
  }
}

TEST(KeptPlace, ShownBarReportsThePlayersMoves) {
  KeptPlace place;
  expect_steps(place, {{{10, 20}, true, {}}, {{880, 260}, true, {}}});
}

TEST(KeptPlace, HiddenBarKeepsItsPlaceAndIgnoresReports) {
  KeptPlace place;
  place.hidden(Point{880, 260});
  ASSERT_TRUE(place.while_hidden());
  EXPECT_EQ(place.while_hidden()->x, 880);
  // Unmapping and reparenting report positions; none is the player's.
  expect_steps(place, {{{0, 0}, false, {}}, {{880, 262}, false, {}}});
  EXPECT_EQ(place.while_hidden()->y, 260);
}

TEST(KeptPlace, ShowPutsTheBarBackAndTheWindowManagersPlacementIsNotAMove) {
  KeptPlace place;
  place.hidden(Point{880, 260});
  auto target = place.showing();
  ASSERT_TRUE(target);
  EXPECT_EQ(target->x, 880);
  EXPECT_FALSE(place.while_hidden());
  // Centred by the window manager, then back where it was: neither is recorded.
  expect_steps(place, {{{440, 380}, false, Point{880, 260}},
                       {{0, 32}, false, Point{880, 260}},
                       {{880, 260}, false, {}},
                       // Settled: the next move is the player's.
                       {{900, 300}, true, {}}});
}

TEST(KeptPlace, AWindowManagerThatInsistsIsNotFoughtForever) {
  KeptPlace place;
  place.hidden(Point{100, 100});
  place.showing();
  std::vector<Step> steps;
  // Each of these reports uses up one move back to {100, 100}. The next {5, 5} gets none, yet
  // still isn't the player's move, because the placement lasts until settle() ends it; then {6, 6}
  // counts.
  for (int i = 0; i < KeptPlace::kMaxMovesBack; ++i) steps.push_back({{5, 5}, false, Point{100, 100}});
  steps.push_back({{5, 5}, false, {}});
  expect_steps(place, steps);
  EXPECT_TRUE(place.placing());
  place.settle();
  expect_steps(place, {{{6, 6}, true, {}}});
}

TEST(KeptPlace, HideBeforeTheShowSettledKeepsTheShowsTarget) {
  KeptPlace place;
  place.hidden(Point{300, 200});
  place.showing();
  // Must not replace {300, 200}: the show was still heading there, and the bar would otherwise
  // come back at a place nobody chose.
  place.hidden(Point{0, 32});  // where the window manager had put it meanwhile
  EXPECT_EQ(place.while_hidden()->x, 300);
  EXPECT_EQ(place.showing()->y, 200);
}

TEST(KeptPlace, AHiddenBarMinimisedAsWellIsHiddenOnce) {
  KeptPlace place;
  place.hidden(Point{300, 200});
  place.hidden(Point{0, 0});  // the minimised state arriving after the hide
  EXPECT_EQ(place.showing()->x, 300);
}

TEST(KeptPlace, UnknownPlaceShowsWithoutPlacing) {
  KeptPlace place;
  place.hidden(std::nullopt);
  // With no place to return to, no placement begins, so the very first report already counts as
  // the player's move.
  EXPECT_FALSE(place.showing());
  expect_steps(place, {{{1, 2}, true, {}}});
}

TEST(KeptPlace, ShowWithoutHideDoesNothing) {
  KeptPlace place;
  EXPECT_FALSE(place.showing());
  EXPECT_FALSE(place.placing());
}

TEST(KeptPlace, APlaceTheProgramSetsIsReachedAsAfterAShow) {
  KeptPlace place;
  place.placed(Point{600, 100});  // a restored position, the bar shown
  EXPECT_TRUE(place.placing());
  // {20, 20} is answered with a move back, the arrival at {600, 100} ends the placement silently,
  // and {650, 120} is then the player's.
  expect_steps(place, {{{20, 20}, false, Point{600, 100}}, {{600, 100}, false, {}}, {{650, 120}, true, {}}});

  // Hidden, the bar comes back at the new place instead.
  place.hidden(Point{650, 120});
  // Replaces the kept {650, 120} but leaves the bar hidden, so showing() yields {10, 10}.
  place.placed(Point{10, 10});
  EXPECT_TRUE(place.is_hidden());
  EXPECT_EQ(place.while_hidden()->x, 10);
  EXPECT_EQ(place.showing()->y, 10);
}

}  // namespace
}  // namespace nb
