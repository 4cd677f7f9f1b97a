#!/usr/bin/python3
"""The bar on KDE Plasma 5.27 (kwin_wayland with layer-shell version 3,
kded5's StatusNotifierWatcher, plasmashell's tray): it comes up as a layer
surface with its item in the tray, a drag with an absolute pointer moves it
the whole way, hiding and showing it from the tray brings it back where it
was, and the sign-in form takes typing although the compositor has no
on-demand keyboard mode, without keeping it from a window clicked into; while
an alarm rings, the panel's tray shows the item asking for attention. Where the bar is comes from pictures of KWin's
output; input comes from KWin's fake-input protocol.

    real-desktop-session.sh --kde -- test_bar_on_kde.py PROGRAM IDENTIFIER ARTIFACTS_DIR
"""
import datetime
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

from gi.repository import Gio, GLib

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from local_game import sign_in_stored, start_unlocked_keyring, wait_until  # noqa: E402
from kwin_fake_input import FakeInput  # noqa: E402
from kwin_screenshot import capture  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

PROGRAM = IDENTIFIER = ARTIFACTS = None
WORK = Path(os.environ.get("NB_SESSION_WORK", "/tmp"))
TITLE = "Nebulark Companion"
# Plasma's panel runs along the bottom with a clock in it: pictures are
# compared above it only.
DESKTOP_AREA = (1280, 740)
MIN_BAR_WIDTH = 300


def screenshot(name):
    path = WORK / name
    capture(path)
    subprocess.run(["convert", str(path), "-crop", "{}x{}+0+0".format(*DESKTOP_AREA), "+repage", str(path)],
                   check=True)
    return path


def panel_picture(name):
    """The panel along the bottom, below DESKTOP_AREA."""
    path = WORK / name
    capture(path)
    subprocess.run(["convert", str(path), "-crop", f"1280x60+0+{DESKTOP_AREA[1]}", "+repage", str(path)], check=True)
    return path


def difference_box(before, after, within=None):
    """(x, y, width, height) of where two pictures of one size differ, or None;
    `within` (x, y, width, height) looks only there."""
    crop = ["-crop", "{2}x{3}+{0}+{1}".format(*within), "+repage"] if within else []
    out = subprocess.run(["convert", str(before), str(after), "-compose", "difference", "-composite", *crop,
                          "-fuzz", "6%", "-format", "%@", "info:"], capture_output=True, text=True, check=True).stdout
    size, x, y = out.strip().split("+")
    w, h = (int(v) for v in size.split("x"))
    return None if w == 0 or h == 0 else (int(x), int(y), w, h)


def changed_box(before, after, right_of=0):
    """(x, y, width, height) of where `after` differs from `before` (only
    right of the column `right_of`), or None."""
    out = subprocess.run(["convert", str(before), str(after), "-compose", "difference", "-composite",
                          "-crop", f"{DESKTOP_AREA[0] - right_of}x{DESKTOP_AREA[1]}+{right_of}+0", "+repage",
                          "-fuzz", "6%", "-format", "%@", "info:"],
                         capture_output=True, text=True, check=True).stdout.strip()
    size, x, y = out.split("+")
    w, h = (int(v) for v in size.split("x"))
    if w == 0 or h == 0:
        return None  # nothing differs: ImageMagick trims the picture away
    return int(x) + right_of, int(y), w, h


# A normal window that is one text field, printing what it holds on each change.
TYPING_WINDOW = """
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title="elsewhere")
w.set_default_size(300, 120)
entry = Gtk.Entry()
entry.connect("changed", lambda e: (print(e.get_text(), flush=True)))
w.add(entry)
w.show_all()
Gtk.main()
"""


def x11_windows_named(title):
    return subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True).stdout.split()


class BarOnKde(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Before any program asks for the Secret Service: one it starts on
        # demand has no unlocked collection, and storing a token later would
        # wait for a password prompt.
        start_unlocked_keyring()
        cls.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        cls.state_file = Path(os.environ["XDG_CONFIG_HOME"]) / IDENTIFIER / ".window-state.json"
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        # The desktop as it is without the bar, to tell the bar apart from the
        # wallpaper, which plasmashell paints a while after its tray is up.
        cls.empty = wait_until(cls.desktop_painted, 90, interval=0.5, or_last=True)
        assert cls.empty, "plasmashell did not paint the desktop"

    @classmethod
    def desktop_painted(cls):
        previous = WORK / "empty.png"
        had_previous = previous.exists()
        if had_previous:
            previous.rename(WORK / "empty-before.png")
        now = screenshot("empty.png")
        middle = subprocess.run(["convert", str(now), "-format", "%[fx:mean]", "info:"],
                                capture_output=True, text=True, check=True).stdout.strip()
        if float(middle) < 0.02 or not had_previous:
            return None
        return now if changed_box(WORK / "empty-before.png", now) is None else None

    def setUp(self):
        self.procs = []

    def tearDown(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stderr.close()

    def spawn(self, *cmd, protocol_log=None):
        """Starts cmd; with protocol_log, its Wayland requests are written there."""
        env, errors = None, subprocess.PIPE
        if protocol_log:
            env, errors = dict(os.environ, WAYLAND_DEBUG="client"), open(protocol_log, "wb")
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=errors, env=env)
        if protocol_log:
            errors.close()
            proc.stderr = open(protocol_log, "rb")
        self.procs.append(proc)
        return proc

    def bar_box(self, name, timeout=30):
        """The bar's box once it has been painted and has stopped changing."""
        last = {}

        def settled():
            box = changed_box(self.empty, screenshot(name))
            steady = box if box and box == last.get("box") and box[2] >= MIN_BAR_WIDTH else None
            last["box"] = box
            return steady

        box = wait_until(settled, timeout, interval=0.3, or_last=True)
        self.assertTrue(box, f"no bar on the desktop: {last.get('box')}")
        return box

    def bar_gone(self):
        return wait_until(lambda: changed_box(self.empty, screenshot("hidden.png")) is None, 10,
                          interval=0.3, or_last=True)

    def quit(self, proc):
        """Ends the program as the tray's Quit does (a termination signal runs
        the same exit steps); gives what it wrote to stderr."""
        proc.send_signal(signal.SIGTERM)
        status = proc.wait(20)
        errors = proc.stderr.read().decode()
        self.assertEqual(status, 0, errors)
        return errors

    def saved_place(self):
        record = json.loads(self.state_file.read_text())["main"]
        return record["x"], record["y"]

    def watcher(self, prop):
        return self.bus.call_sync("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                  "org.freedesktop.DBus.Properties", "Get",
                                  GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher", prop)),
                                  None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]

    def item_call(self, program, path, interface, method, args, signature):
        return self.bus.call_sync(f"org.kde.StatusNotifierItem-{program.pid}-1", path, interface, method,
                                  GLib.Variant(signature, args), None, Gio.DBusCallFlags.NONE, 5000,
                                  None).unpack()

    def tray_click(self, program):
        # What plasmashell's tray does on a left click on the item.
        self.item_call(program, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", (0, 0), "(ii)")

    def menu_show(self, program):
        menu = self.item_call(program, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                              ("org.kde.StatusNotifierItem", "Menu"), "(ss)")[0]
        _, (_, _, children) = self.item_call(program, menu, "com.canonical.dbusmenu", "GetLayout",
                                             (0, -1, []), "(iias)")
        ids = {props.get("label"): item for item, props, _ in children}
        self.item_call(program, menu, "com.canonical.dbusmenu", "Event",
                       (ids["Show Nebulark"], "clicked", GLib.Variant("i", 0), 0), "(isvu)")

    def test_a_layer_surface_in_the_tray_dragged_with_an_absolute_pointer(self):
        self.assertFalse(self.state_file.exists())
        protocol = WORK / "wayland-requests.log"
        program = self.spawn(PROGRAM, protocol_log=protocol)
        x, y, width, _ = self.bar_box("start.png")
        shutil.copy(WORK / "start.png", ARTIFACTS / "bar-on-kde.png")
        # A layer surface, anchored top-left with no margins yet, and no window
        # through XWayland or xdg-shell.
        self.assertEqual((x, y), (0, 0))
        self.assertEqual(x11_windows_named(TITLE), [], "the bar came up through XWayland")
        requests = protocol.read_text(errors="replace")
        self.assertRegex(requests, r"zwlr_layer_shell_v1@\d+\.get_layer_surface\(")
        self.assertNotRegex(requests, r"xdg_surface@\d+\.get_toplevel\(")

        # The item is in plasmashell's tray: the watcher lists it and a host is registered.
        self.assertTrue(wait_until(lambda: any(f"-{program.pid}-" in item
                                               for item in self.watcher("RegisteredStatusNotifierItems")),
                                   10, interval=0.2, or_last=True), self.watcher("RegisteredStatusNotifierItems"))
        self.assertTrue(self.watcher("IsStatusNotifierHostRegistered"))

        # Absolute motion only, as a tablet, touch screen or remote desktop gives.
        with FakeInput() as pointer:
            grab = (x + width // 2, y + 20)
            pointer.drag(grab, (grab[0] + 500, grab[1] + 300), steps=12)
        wait_until(lambda: (changed_box(self.empty, screenshot("moved.png")) or (0, 0))[:2] != (x, y), 10,
                   interval=0.3, or_last=True)
        moved = self.bar_box("moved.png")
        self.assertLessEqual(abs(moved[0] - 500), 3, f"dragged by (500, 300), now at {moved[:2]}")
        self.assertLessEqual(abs(moved[1] - 300), 3, f"dragged by (500, 300), now at {moved[:2]}")
        self.quit(program)
        self.assertEqual(self.saved_place(), moved[:2])

    def test_b_hide_and_show_from_the_tray_keep_the_place(self):
        self.state_file.unlink(missing_ok=True)
        program = self.spawn(PROGRAM)
        x, y, width, _ = self.bar_box("before-drag.png")
        with FakeInput() as pointer:
            pointer.drag((x + width // 2, y + 20), (x + width // 2 + 300, y + 20 + 200))
        wait_until(lambda: (changed_box(self.empty, screenshot("dragged.png")) or (0, 0))[:2] != (x, y), 10,
                   interval=0.3, or_last=True)
        place = self.bar_box("before-hide.png")[:2]

        def second_launch(_program):
            self.assertEqual(self.spawn(PROGRAM).wait(20), 0, "the second launch did not hand over")

        rows = [("tray click", self.tray_click), ("menu", self.menu_show), ("second launch", second_launch)]
        for show_how, show in rows:
            with self.subTest(show=show_how):
                self.tray_click(program)
                self.assertTrue(self.bar_gone(), "a tray click did not hide the bar")
                show(program)
                self.assertEqual(self.bar_box("shown.png")[:2], place, f"shown by {show_how}")
        self.quit(program)
        # What is saved is where the player dragged it, whatever the shows did.
        self.assertEqual(self.saved_place(), place)

    def test_c_typing_into_the_sign_in_form(self):
        import pyatspi

        program = self.spawn(PROGRAM)
        x, y, width, _ = self.bar_box("sign-in.png")

        def email_entry():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is None or "nebulark" not in (app.name or "").lower():
                    continue
                stack = [app]
                while stack:
                    node = stack.pop()
                    if node is None:
                        continue
                    if node.getRoleName() == "entry" and node.name == "Email":
                        return node
                    stack.extend(node.getChildAtIndex(j) for j in range(node.childCount))
            return None

        entry = wait_until(email_entry, 30, interval=0.5, or_last=True)
        self.assertIsNotNone(entry, "no e-mail field in the accessibility tree")
        bar_text = lambda: entry.queryText().getText(0, -1)  # noqa: E731

        # A normal window opened while the form shows, found right of the bar
        # (whose caret blinks), printing what its field holds.
        with_bar = screenshot("with-bar.png")
        beside = x + width + 1
        other = subprocess.Popen(["/usr/bin/python3", "-c", TYPING_WINDOW], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (other.kill(), other.wait(), other.stdout.close()))
        lines = []
        threading.Thread(target=lambda: [lines.append(line.rstrip("\n")) for line in other.stdout],
                         daemon=True).start()
        box = wait_until(lambda: changed_box(with_bar, screenshot("other-window.png"), beside), 20,
                         interval=0.3, or_last=True)
        self.assertTrue(box, "the other window did not open")
        time.sleep(1.0)
        box = changed_box(with_bar, screenshot("other-window.png"), beside)
        other_field = (box[0] + box[2] // 2, box[1] + box[3] // 2)
        # The field's place inside the bar; the bar's place on the output comes from the picture.
        field = entry.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        bar_field = (x + field.x + field.width // 2, y + field.y + field.height // 2)

        # The keys go where the player clicked last, each way: without an
        # on-demand keyboard mode the bar must neither miss typing nor keep it.
        with FakeInput() as fake:
            for where, text, expect_bar, expect_other in [
                    (other_field, "first", "", "first"),
                    (bar_field, "ada@example.com", "ada@example.com", "first"),
                    (other_field, "then", "ada@example.com", "firstthen")]:
                with self.subTest(clicked="bar" if where == bar_field else "other window", typed=text):
                    fake.click(*where)
                    time.sleep(0.5)
                    fake.type_text(text)
                    self.assertTrue(wait_until(lambda: (bar_text(), (lines or [""])[-1]) == (expect_bar, expect_other),
                                               10, interval=0.2, or_last=True),
                                    f"the bar holds {bar_text()!r}, the other window {(lines or [''])[-1]!r}")
        # The keyboard mode is chosen for the compositor's version: no
        # library warning about asking for one it lacks.
        self.assertNotIn("keyboard interactivity", self.quit(program))

    def test_d_a_ringing_alarm_shows_in_the_tray(self):
        from harness import GameServer, Page

        # Signed in beforehand: a device token in the session's keyring, from
        # the local game server.
        server = GameServer()
        self.addCleanup(server.stop)
        token = sign_in_stored(server, "ada@example.com", IDENTIFIER)

        program = self.spawn(PROGRAM)
        self.bar_box("signed-in.png")

        page = Page()
        wait_until(lambda: page.button("Fly"), 30, "the bar signed in", interval=0.5)

        def status():
            return self.item_call(program, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                                  ("org.kde.StatusNotifierItem", "Status"), "(ss)")[0]

        # The panel's clock shows minutes: the pictures are taken within one,
        # clear of its turn (plasmashell redraws the clock a moment late).
        second = datetime.datetime.now().second
        if not 5 <= second <= 20:
            time.sleep((65 - second) % 60)
        self.assertEqual(status(), "Active")
        quiet = panel_picture("panel-quiet.png")
        now = int(time.time() * 1000)
        server.call("PUT", "/desktop/alarms", {"id": 4242, "key": "gas", "label": "Gas Cooldown",
                                               "fireAt": now + 3000, "endsAtMs": now + 3000, "leadMinutes": 0,
                                               "mode": "native", "createdAt": now}, token)
        wait_until(lambda: status() == "NeedsAttention", 25, "the alarm to ring", interval=0.2)
        # plasmashell's tray draws the attention icon in place of the icon.
        icon = wait_until(lambda: difference_box(quiet, panel_picture("panel-ringing.png")), 10, interval=0.3,
                          or_last=True)
        shutil.copy(WORK / "panel-ringing.png", ARTIFACTS / "tray-attention-on-kde.png")
        self.assertTrue(icon, "the panel shows nothing different while the alarm rings")
        self.assertLessEqual(max(icon[2], icon[3]), 60, f"more than an icon changed in the panel: {icon}")

        page.press("Dismiss")
        wait_until(lambda: status() == "Active", 10, "the status Active after Dismiss", interval=0.2)
        back = wait_until(lambda: difference_box(quiet, panel_picture("panel-after.png"), within=icon) is None, 10,
                          interval=0.3, or_last=True)
        if not back:
            shutil.copy(quiet, ARTIFACTS / "tray-quiet-on-kde.png")
            shutil.copy(WORK / "panel-after.png", ARTIFACTS / "tray-after-dismiss-on-kde.png")
        self.assertTrue(back, "the tray icon did not come back: "
                        f"{difference_box(quiet, WORK / 'panel-after.png', within=icon)} of {icon}")
        self.quit(program)


if __name__ == "__main__":
    PROGRAM, IDENTIFIER, ARTIFACTS = sys.argv.pop(1), sys.argv.pop(1), Path(sys.argv.pop(1))
    unittest.main(verbosity=2)
