#!/usr/bin/python3
"""The page's drag region and window operations in the real program, driven
with real pointer input: dragging the bar's label moves the window, a double
click maximizes it within its width limit and another restores it, and the
bar's hide button hides the window through the page-to-host bridge, and a
first click on the bar while another window is active only activates it.

Runs under tests/support/desktop-session.sh --wm --keyring --a11y with
NB_EXECUTABLE naming the program.
"""
import subprocess
import time
import unittest

import pyatspi
from harness import Page, Program, wait_until


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


class DragRegion(unittest.TestCase):
    def setUp(self):
        self.program = Program()
        self.page = Page()
        wait_until(lambda: self.page.button("Hide to tray"), 30, "the bar's hide button")
        time.sleep(0.5)

    def tearDown(self):
        self.program.stop()

    def label_point(self):
        # The bar's middle: its "Nebulark Companion" label, a drag region.
        g = self.program.geometry()
        return g["X"] + 200, g["Y"] + 20

    def double_click_label(self):
        x, y = self.label_point()
        xdotool("mousemove", x, y)
        time.sleep(0.2)
        xdotool("click", "--repeat", 2, "--delay", 60, 1)

    def test_drag_moves_and_double_click_maximizes_then_restores(self):
        start = self.program.geometry()
        x, y = self.label_point()
        xdotool("mousemove", x, y, "mousedown", 1)
        time.sleep(0.3)
        for step in range(1, 5):
            xdotool("mousemove", x + 20 * step, y + 15 * step)
            time.sleep(0.08)
        xdotool("mouseup", 1)
        moved = wait_until(lambda: (lambda g: g if g["X"] - start["X"] >= 60 and g["Y"] - start["Y"] >= 45 else None)(
            self.program.geometry()), 10, "the bar to follow the pointer")
        self.assertEqual(moved["WIDTH"], 400)
        time.sleep(0.3)

        self.double_click_label()
        maximized = wait_until(lambda: (lambda g: g if g["HEIGHT"] > start["HEIGHT"] else None)(
            self.program.geometry()), 10, "the bar to maximize")
        self.assertEqual(maximized["WIDTH"], 400)
        time.sleep(0.5)

        self.double_click_label()
        wait_until(lambda: self.program.geometry()["HEIGHT"] == start["HEIGHT"], 10, "the bar to restore")
        self.assertEqual(self.program.geometry()["WIDTH"], 400)

    def test_hide_button_hides_the_window(self):
        box = self.page.button("Hide to tray").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2, "click", 1)
        wait_until(lambda: not self.program.is_viewable(), 10, "the bar to hide")


class FirstClick(unittest.TestCase):
    def setUp(self):
        self.program = Program()
        self.page = Page()
        wait_until(lambda: self.page.button("Hide to tray"), 30, "the bar's hide button")
        self.addCleanup(self.program.stop)

    def test_first_click_on_an_inactive_bar_only_activates_it(self):
        bar = wait_until(self.program.window_id, 10, "the bar window")
        other = subprocess.Popen(["xmessage", "-geometry", "+700+500", "another window"])
        self.addCleanup(other.wait)
        self.addCleanup(other.terminate)
        found = wait_until(lambda: subprocess.run(["xdotool", "search", "--name", "^xmessage$"],
                                                  capture_output=True, text=True).stdout.split(), 10, "xmessage")
        xdotool("windowactivate", "--sync", found[0])
        active = lambda: subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()
        wait_until(lambda: active() == found[0], 5, "the other window to be active")

        box = self.page.button("Hide to tray").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2, "click", 1)
        wait_until(lambda: active() == bar, 5, "the bar to become active")
        time.sleep(1)
        self.assertTrue(self.program.is_viewable(), "the first click reached the page and hid the bar")

        xdotool("click", 1)
        wait_until(lambda: not self.program.is_viewable(), 10, "the second click to hide the bar")
