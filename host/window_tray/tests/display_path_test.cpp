/*
 * Checks two pure mappings: from what a session offers to a display path, and from that path to
 * the backend string for GDK. The first is a table with one row for each kind of session, the
 * second a direct comparison for each path.
 */
#include "host/window_tray/display_path.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

struct Case {
  const char* what;
  // Filled by position in the table below, so reordering the bools of SessionFacts would still
  // compile but change what the rows mean.
  SessionFacts facts;
  DisplayPath expected;
};

// The rows fix the precedence: a user's backend choice beats layer-shell, and layer-shell beats
// XWayland even when both are there. Plain Wayland remains only when neither is offered.
TEST(DisplayPath, ChoosesTheBestWayTheSessionOffers) {
  // backend chosen by user, wayland reachable, layer-shell, X11 display
  const Case cases[] = {
      {"X11 session", {false, false, false, true}, DisplayPath::Default},
      {"no display at all", {false, false, false, false}, DisplayPath::Default},
      {"GDK_BACKEND set on a layer-shell compositor", {true, true, true, true}, DisplayPath::Default},
      {"layer-shell compositor with XWayland", {false, true, true, true}, DisplayPath::LayerShell},
      {"layer-shell compositor without XWayland", {false, true, true, false}, DisplayPath::LayerShell},
      {"compositor without layer-shell, with XWayland", {false, true, false, true}, DisplayPath::XWayland},
      {"compositor without layer-shell or XWayland", {false, true, false, false}, DisplayPath::PlainWayland},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_display_path(c.facts), c.expected) << c.what;
}

// Both Wayland paths give the same string, so it cannot tell them apart.
TEST(DisplayPath, GdkOpensThatPathsDisplay) {
  EXPECT_EQ(gdk_backends_for(DisplayPath::LayerShell), "wayland");
  EXPECT_EQ(gdk_backends_for(DisplayPath::PlainWayland), "wayland");
  EXPECT_EQ(gdk_backends_for(DisplayPath::XWayland), "x11");
  EXPECT_EQ(gdk_backends_for(DisplayPath::Default), "");
}

}  // namespace
}  // namespace nb
