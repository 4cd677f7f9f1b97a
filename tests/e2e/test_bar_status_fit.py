"""The bar's status is never cut. On the desktops' usual fonts (DejaVu Sans,
Debian's default; Cantarell, GNOME's; Noto Sans, KDE's), docked with the shop
button, an unread badge of "99+" and the update badge, every status word
shows whole, and so do a flight's countdown and its arrow; only the location
or destination after them gives way, with its ellipsis. The bar grows past its
400 pixels as far as that takes and keeps its width while a countdown runs.

The boxes inside the status button come from the page itself, read through
the engine's remote inspector (page_inspector.py). Each program run gets its
font from a fontconfig file in the session's fresh HOME. Screenshots of every
state on every font, and the measured widths (bar-status-fit.json), go to
NB_ARTIFACT_DIR (build/artifacts).

Runs under tests/support/desktop-session.sh --wm --keyring --a11y.
"""
import json
import os
import shutil
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import EXECUTABLE, Player, wait_until, web_processes  # noqa: E402
from page_inspector import PageInspector, inspector_env  # noqa: E402
from test_bar_screenshot import ARTIFACTS, screenshot, settled_geometry  # noqa: E402

FONTS = ("DejaVu Sans", "Cantarell", "Noto Sans")
STATUS = "Pilot & ship status"
STATUSES = ("Docked", "Idle", "Traveling", "In Repair", "Cryo Detention")
EMAIL = "ada@example.com"
# Kepler Station 22 s away, Vega Outpost 65 s: a flight there counts down
# through "1m 00s" to "59s".
TIME_SCALE = 0.036

# The status label's parts and their boxes, in page pixels. The label clips
# what it holds; `headText` is the status word or countdown as drawn.
MEASURE = """(() => {
  const button = document.querySelector('.bar [data-panel="status"]');
  const label = button.querySelector('.label');
  const head = button.querySelector('.label-head');
  const tail = button.querySelector('.label-tail');
  const range = document.createRange();
  range.selectNodeContents(head);
  const text = range.getBoundingClientRect();
  const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, width: r.width }; };
  const probe = document.createElement('span');
  probe.textContent = Array.from(tail.textContent)[0] + '\u2026';
  probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre';
  tail.appendChild(probe);
  // A cut text keeps its first character, then the ellipsis.
  const cut = probe.getBoundingClientRect().width;
  probe.remove();
  const bar = document.querySelector('.bar');
  return {
    head: head.textContent, tail: tail.textContent, label: box(label),
    headText: { left: text.left, right: text.right, width: text.width },
    tailBox: box(tail), tailWhole: tail.scrollWidth <= tail.clientWidth, cutTail: cut,
    fixed: document.querySelector('.shell').getBoundingClientRect().width - label.getBoundingClientRect().width,
    barOverflows: bar.scrollWidth > bar.clientWidth + 0.5, pageWidth: innerWidth,
    font: getComputedStyle(label).fontWeight + ' ' + getComputedStyle(label).fontSize,
  };
})()"""

# A text set as the status head is, in the named family or (null) in the
# page's own: which font the bar was given.
WIDTH_IN = """((text, family) => {
  const head = document.querySelector('.bar [data-panel="status"] .label-head');
  const probe = head.cloneNode(false);
  probe.textContent = text;
  probe.style.cssText = 'position:absolute;visibility:hidden' + (family ? ';font-family:"' + family + '"' : '');
  head.parentNode.appendChild(probe);
  const width = probe.getBoundingClientRect().width;
  probe.remove();
  return width;
})(%s, %s)"""


def use_font(family):
    """The session's fontconfig settings: `family` first for sans-serif, which
    the page's font list ends in."""
    folder = Path(os.environ["XDG_CONFIG_HOME"]) / "fontconfig"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "fonts.conf").write_text(f"""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="pattern">
    <test qual="any" name="family"><string>sans-serif</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>{family}</string></edit>
  </match>
</fontconfig>
""")


def bogus_update(folder):
    """An update offer whose archive is not there: the install at start fails,
    and the offer stays, with its badge on the menu button. Updates are for a
    program in an application directory, so the program runs from one."""
    app_dir = folder / "Nebulark Companion"
    app_dir.mkdir()
    shutil.copy(EXECUTABLE, app_dir / "nebulark-companion")
    (app_dir / ".nebulark-appdir").write_text("Nebulark Companion application directory\n")
    (folder / "manifest.json").write_text(json.dumps({
        "version": "9.9.9", "notes": None, "pub_date": "2026-01-01T00:00:00Z",
        "platforms": {"linux-x86_64-appdir": {"url": "missing.tar.gz", "signature": "bm9uZQ=="}}}))
    return app_dir / "nebulark-companion"


class StatusNeverCut(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.updates = Path(tempfile.mkdtemp(prefix="nb-status-fit-"))
        cls.executable = str(bogus_update(cls.updates))
        cls.player = Player(time_scale=TIME_SCALE, updates=cls.updates)
        cls.inspector = None
        cls.measured = {}

    @classmethod
    def tearDownClass(cls):
        if cls.inspector:
            cls.inspector.close()
        cls.player.close()
        shutil.rmtree(cls.updates, ignore_errors=True)
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        (ARTIFACTS / "bar-status-fit.json").write_text(json.dumps(cls.measured, indent=2) + "\n")

    def start(self, family):
        if self.player.program:
            self.inspector.close()
            self.player.program.stop()
        use_font(family)
        self.program = self.player.start_program(executable=self.executable, env=inspector_env())
        type(self).inspector = PageInspector()
        self.web = set(wait_until(lambda: web_processes(self.program.process.pid), 10, "the web process"))

    def assert_same_web_process(self):
        """Replaced nodes are looked up again: a page reloaded in a new web
        process (a crash) would pass unseen but for this."""
        self.assertLessEqual(self.web, set(web_processes(self.program.process.pid)),
                             "the page's web process ended during the scenario")

    def status_button(self):
        return wait_until(lambda: self.player.page.button(STATUS), 20, "the status button")

    def described(self):
        return self.player.page.description(STATUS) or ""

    def wait_described(self, start, timeout=20):
        return wait_until(lambda: self.described().startswith(start), timeout,
                          lambda: f"a status beginning {start!r} (it reads {self.described()!r})")

    def assert_whole(self, m, what):
        """The head's text lies inside the label's box, which clips it, and
        the bar holds all it has."""
        self.assertLessEqual(m["headText"]["right"], m["label"]["right"] + 0.5, f"{what}: {m}")
        self.assertFalse(m["barOverflows"], f"{what}: {m}")
        if not m["tailWhole"]:
            self.assertGreaterEqual(m["tailBox"]["width"] + 0.5, m["cutTail"], f"{what}: no room for the ellipsis: {m}")

    def settled(self):
        """The bar's boxes and the window's geometry once both hold still and
        agree. The bar asks for its width after each drawing (a panel closed,
        a status drawn), and the window follows a moment later: a bar caught
        on its way is measured again. One that never settles at the width it
        asks for fails."""
        seen = []

        def agreed():
            before = self.inspector.evaluate(MEASURE)
            geometry = settled_geometry(self.program, 40)
            after = self.inspector.evaluate(MEASURE)
            seen[:] = [after["pageWidth"], geometry["WIDTH"]]
            steady = before["pageWidth"] == after["pageWidth"]
            return (after, geometry) if steady and geometry["WIDTH"] == max(400, after["pageWidth"]) else None

        return wait_until(agreed, 20, lambda: f"the window as wide as the bar (bar, window: {seen})")

    def check_state(self, family, state):
        m, geometry = self.settled()
        self.assert_whole(m, f"{state} in {family}")
        screenshot(self.program, geometry, f"bar-{family.replace(' ', '')}-{state.replace(' ', '')}.png")
        self.measured.setdefault(family, {})[state] = {
            "label": m["head"] + m["tail"], "needed": round(m["headText"]["width"], 1),
            "room_at_400": round(400 - m["fixed"], 1), "bar_width": m["pageWidth"]}
        return m

    def watch_countdown(self, family, crossing_a_minute):
        """Samples the bar while the countdown runs: the countdown and its
        arrow stay whole and the window keeps one width."""
        widths, heads = set(), []
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            m = self.inspector.evaluate(MEASURE)
            self.assert_whole(m, f"the countdown {m['head']!r} in {family}")
            widths.add(self.program.geometry()["WIDTH"])
            if not heads or heads[-1] != m["head"]:
                heads.append(m["head"])
            if len(heads) >= 4 and (not crossing_a_minute or "m" not in heads[-1]):
                break
            time.sleep(0.2)
        self.assertGreaterEqual(len(heads), 3, heads)
        if crossing_a_minute:
            self.assertTrue(any("m" in h for h in heads) and "m" not in heads[-1], heads)
        self.assertEqual(len(widths), 1, f"the bar changed width during {heads}: {widths}")

    def depart(self, button, where):
        page = self.player.page
        page.press("Fly")
        page.press(button)
        wait_until(lambda: f" to {where}" in self.described(), 20, "the countdown")
        page.press("Fly")  # closes the panel: the bar alone again
        wait_until(lambda: self.program.geometry()["HEIGHT"] == 42, 10, "the bar alone")

    def test_every_state_on_every_font(self):
        page = self.player.page
        server = self.player.server
        # The first flight crosses a minute; the others are short.
        destinations = iter(("Vega Outpost", "Kepler Station", "Kepler Station"))
        for index, family in enumerate(FONTS):
            with self.subTest(font=family):
                self.start(family)
                if index == 0:
                    self.player.sign_in()
                    self.status_button()
                    for i in range(100):
                        server.post("/dev/event", {"email": EMAIL, "description": f"News {i}."})
                else:
                    # The count comes with news: one more since the restart.
                    self.status_button()
                    server.post("/dev/event", {"email": EMAIL, "description": f"News for {family}."})
                wait_until(lambda: page.button_starting("Events, 99+"), 20, "the unread badge")
                wait_until(lambda: page.button("Update 9.9.9 available"), 20, "the update badge")
                # Which font the bar got: the head is as wide as in that family.
                width_in = lambda f: self.inspector.evaluate(WIDTH_IN % (json.dumps("Cryo Detention · "), json.dumps(f)))
                self.assertAlmostEqual(width_in(family), width_in(None), delta=0.1)

                # Home from the last flight, then out to a station.
                self.wait_described("Idle,", 60)
                destination = next(destinations)
                self.depart(f"Fly to {destination}", destination)
                self.watch_countdown(family, crossing_a_minute=destination == "Vega Outpost")
                m = self.check_state(family, "in flight")
                self.assertTrue(m["head"].endswith(" → ") and m["tail"] == destination, m)

                # Docked with the shop, "99+" unread and the update badge. The
                # arrival opens the shop's panel: close it.
                wait_until(lambda: page.button("Station shop"), 90, "the ship docked")
                page.press("Station shop")
                wait_until(lambda: self.program.geometry()["HEIGHT"] == 42, 10, "the bar alone")
                for status in STATUSES:
                    server.post("/dev/status", {"email": EMAIL, "status": status})
                    self.wait_described(status + ",")
                    m = self.check_state(family, status)
                    self.assertEqual(m["head"], status + " · ")

                server.post("/dev/status", {"email": EMAIL, "status": "Docked"})
                self.wait_described("Docked,")
                self.depart("Return to home station", "Home")
                m = self.check_state(family, "returning")
                self.assertEqual(m["tail"], "Home")
                self.assert_same_web_process()
        # The three fonts set the same words at different widths.
        needs = {f: self.measured[f]["Cryo Detention"]["needed"] for f in FONTS}
        self.assertEqual(len(set(needs.values())), len(FONTS), needs)


if __name__ == "__main__":
    unittest.main(verbosity=2)
