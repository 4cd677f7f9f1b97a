"""The soak: the real program, signed in to the local game server, runs for
NB_SOAK_MINUTES (default 150) while the server goes wrong on a schedule, and
its processes are watched. Runs inside tests/support/desktop-session.sh
--private-net --wm --keyring --a11y.

  soak.py <build dir> <output folder>

Each cycle (six minutes, or the whole run when shorter) sets an alarm that
rings and is dismissed, then, a sixth of the cycle apart, 30 s of 500
answers, 30 s of malformed JSON, 30 s of answers held back 10 s, 30 s with the
live channel dropped and refused, and a restart of the server (10 s away).
Halfway through each fault the player's gold and status change, so the bar
has something to catch up on. NB_SOAK_FAULTS=0 leaves out the whole schedule
(faults, alarms and changes): the server answers normally throughout. A
panel is opened and closed through the accessibility tree every
NB_SOAK_PANEL_EVERY seconds (default 20; 0 for none).

Every 10 s it samples PSS, open descriptors and threads of the host, web and
network processes, and whether the bar shows what the server holds (gold,
status, the live dot). After each fault it measures how long the bar takes to
be current again. Writes report.json, samples.dat and soak.png (gnuplot) into
the output folder and prints the goals, met or missed."""

import json
import os
import platform
import re
import signal
import subprocess
import sys
import time
from datetime import datetime, timezone
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
sys.path.insert(0, str(REPO / "bench"))

from desktop_fakes import DesktopFakes  # noqa: E402
from harness import Page  # noqa: E402
from local_game import GameServer, forget_token, sign_in_stored, wait_until  # noqa: E402
import soak_goals  # noqa: E402
import soak_probe  # noqa: E402

BUILD = Path(sys.argv[1]).resolve()
OUT = Path(sys.argv[2]).resolve()
PROGRAM = BUILD / "nebulark-companion"
MINUTES = float(os.environ.get("NB_SOAK_MINUTES", "150"))
DURATION = MINUTES * 60
PANEL_EVERY = float(os.environ.get("NB_SOAK_PANEL_EVERY", "20"))
FAULTS = os.environ.get("NB_SOAK_FAULTS", "1") != "0"
# Growth counts from minute 60 (or 40 % into a shorter run): caches and pools
# settle before that.
GROWTH_FROM = min(3600.0, DURATION * 0.4)
CYCLE = min(360.0, DURATION)
SAMPLE_EVERY = 10.0
FAULT_SECONDS = 30.0
RESTART_SECONDS = 10.0
RECOVERY_GOAL = 10.0
RECOVERY_GIVE_UP = 60.0
EMAIL = "soak@example.com"


def server_truth(server):
    """Gold and status as the server holds them, or None while it is away."""
    try:
        return server.call("GET", "/dev/player?email=" + EMAIL, timeout=2)
    except (OSError, ValueError):
        return None


# ---- the bar, through the accessibility tree -----------------------------

def format_gold(gold):
    return f"{gold:,}g"


def bar_view(page):
    """What the bar shows: gold, status and whether the live dot is on."""
    view = {"gold": None, "status": None, "live": False}
    for node in page.nodes(lambda n: n.getRoleName() in ("toggle button", "image")):
        name = node.name or ""
        if node.getRoleName() == "image":
            view["live"] = view["live"] or name == "Live"
        elif re.fullmatch(r"[\d,]+g", name):
            view["gold"] = name
        elif name == "Pilot & ship status":
            view["status"] = (node.description or "").split(", ", 1)[0]
    return view


def bar_is_current(page, truth):
    view = bar_view(page)
    return (view["gold"] == format_gold(truth["gold"]) and view["status"] == truth["status"]
            and view["live"]), view


class Soak:
    def __init__(self, server, page, token, program):
        self.server = server
        self.page = page
        self.token = token
        self.program = program
        self.t0 = time.monotonic()
        self.samples = []
        self.faults = []
        self.alarms = []
        self.panels_toggled = 0
        self.panel_failures = 0
        self.crashes = []
        self.first_pids = None
        self.status_flip = False
        self.schedule = []  # (time, action)
        self.watch = []  # faults whose recovery is being timed
        self.ringing_alarm = None

    def now(self):
        return time.monotonic() - self.t0

    # ---- schedule -----------------------------------------------------

    def plan(self):
        step = CYCLE / 6
        start = 0.0
        while FAULTS and start < DURATION:
            entries = [(0, self.set_alarm, None)]
            for index, kind in enumerate(("error", "malformed", "delay", "live", "restart"), start=1):
                entries.append((index * step, self.begin_fault, kind))
            for offset, action, kind in entries:
                at = start + offset
                length = RESTART_SECONDS if kind == "restart" else FAULT_SECONDS
                if kind is not None and at + 5 + length + 2 * RECOVERY_GOAL > DURATION:
                    continue
                self.schedule.append((at + 5, action, kind))
            start += CYCLE
        panel = PANEL_EVERY
        while PANEL_EVERY > 0 and panel < DURATION - 5:
            self.schedule.append((panel, self.toggle_panel, None))
            panel += PANEL_EVERY
        self.schedule.sort(key=lambda entry: entry[0])

    # ---- faults -------------------------------------------------------

    def begin_fault(self, kind):
        length = RESTART_SECONDS if kind == "restart" else FAULT_SECONDS
        if kind in ("error", "malformed", "delay"):
            self.server.call("POST", "/dev/fault/rest", {"kind": kind, "seconds": length})
        elif kind == "live":
            self.server.call("POST", "/dev/fault/live", {"seconds": length})
        else:
            # The change lands just before the server goes.
            self.change_state()
            self.server.call("POST", "/dev/fault/restart", {"seconds": length})
        record = {"kind": kind, "start_s": round(self.now(), 1), "length_s": length, "recovered_after_s": None}
        self.faults.append(record)
        if kind != "restart":
            self.schedule_at(self.now() + length / 2, lambda _: self.change_state(), None)
        self.schedule_at(self.now() + length, self.end_fault, record)

    def change_state(self):
        self.status_flip = not self.status_flip
        self.server.call("POST", "/dev/gold", {"email": EMAIL, "amount": 7})
        self.server.call("POST", "/dev/status", {"email": EMAIL, "status": "In Repair" if self.status_flip else "Idle"})

    def end_fault(self, record):
        record["end_s"] = round(self.now(), 1)
        self.watch.append(record)

    def check_recoveries(self):
        if not self.watch:
            return
        truth = server_truth(self.server)
        if truth is None:
            return
        current, _ = bar_is_current(self.page, truth)
        for record in list(self.watch):
            waited = self.now() - record["end_s"]
            if current:
                record["recovered_after_s"] = max(0.0, round(waited, 1))
                self.watch.remove(record)
            elif waited > RECOVERY_GIVE_UP:
                self.watch.remove(record)

    # ---- alarms and panels --------------------------------------------

    def set_alarm(self, _):
        now_ms = int(time.time() * 1000)
        fire_at = now_ms + 15000
        record = {"id": (now_ms // 1000) % 2000000000, "key": f"soak:{now_ms}", "label": "Soak alarm",
                  "fireAt": fire_at, "endsAtMs": fire_at, "leadMinutes": 0, "mode": "native", "createdAt": now_ms}
        self.server.call("PUT", "/desktop/alarms", record, token=self.token)
        self.ringing_alarm = {"set_s": round(self.now(), 1), "rang_after_s": None, "dismissed": False,
                              "due_s": self.now() + 15}
        self.alarms.append(self.ringing_alarm)

    def check_alarm(self):
        alarm = self.ringing_alarm
        if alarm is None:
            return
        dismiss = self.page.button("Dismiss")
        if dismiss is not None:
            alarm["rang_after_s"] = round(self.now() - alarm["due_s"], 1)
            dismiss.queryAction().doAction(0)
            alarm["dismissed"] = True
            self.ringing_alarm = None
        elif self.now() - alarm["due_s"] > 60:
            self.ringing_alarm = None

    def toggle_panel(self, _):
        if self.ringing_alarm is not None:
            return
        buttons = self.page.nodes(lambda n: n.getRoleName() == "toggle button")
        if not buttons:
            self.panel_failures += 1
            return
        button = buttons[self.panels_toggled % len(buttons)]
        try:
            action = button.queryAction()
            action.doAction(0)
            time.sleep(1.5)
            action.doAction(0)
            self.panels_toggled += 1
        except Exception:  # the bar redrew under us
            self.panel_failures += 1

    # ---- samples ------------------------------------------------------

    def sample(self):
        processes = soak_probe.program_processes(self.program.pid)
        roles = {role: soak_probe.measure(pids) for role, pids in processes.items()}
        pids = {role: sorted(p) for role, p in processes.items()}
        if self.first_pids is None and all(role in pids for role in ("host", "web", "network")):
            self.first_pids = pids
        elif self.first_pids is not None:
            for role in ("web", "network"):
                if pids.get(role) != self.first_pids.get(role):
                    self.crashes.append({"at_s": round(self.now(), 1), "what": f"{role} process replaced",
                                         "before": self.first_pids.get(role), "after": pids.get(role)})
                    self.first_pids[role] = pids.get(role)
        truth = server_truth(self.server)
        current = None
        if truth is not None:
            try:
                current, _ = bar_is_current(self.page, truth)
            except Exception:
                current = False
        self.samples.append({"t_s": round(self.now(), 1), "roles": roles, "bar_current": current,
                             "in_fault": self.fault_in_force()})

    def fault_in_force(self):
        t = self.now()
        for record in self.faults:
            if record["start_s"] <= t <= record["start_s"] + record["length_s"]:
                return record["kind"]
        return None

    def schedule_at(self, at, action, argument):
        self.schedule.append((at, action, argument))
        self.schedule.sort(key=lambda entry: entry[0])

    def run(self):
        self.plan()
        next_sample = 0.0
        while self.now() < DURATION:
            if self.program.poll() is not None:
                self.crashes.append({"at_s": round(self.now(), 1), "what": "host exited",
                                     "status": self.program.returncode})
                break
            while self.schedule and self.schedule[0][0] <= self.now():
                _, action, argument = self.schedule.pop(0)
                try:
                    action(argument)
                except OSError as err:
                    print(f"{self.now():7.1f} s: {getattr(action, '__name__', 'action')} failed: {err}", flush=True)
            try:
                self.check_alarm()
                self.check_recoveries()
            except Exception:  # the tree changes under us; next turn
                pass
            if self.now() >= next_sample:
                self.sample()
                next_sample += SAMPLE_EVERY
                last = self.samples[-1]
                print(f"{last['t_s']:7.1f} s " + "  ".join(
                    f"{role} {v['pss_kib'] / 1024:.1f} ({v['anonymous_kib'] / 1024:.1f}) MiB {v['fds']} fd {v['threads']} thr"
                    for role, v in last["roles"].items()) + f"  bar current: {last['bar_current']}", flush=True)
            time.sleep(0.25)


def machine():
    model = ""
    try:
        model = re.search(r"^model name\s*:\s*(.+)$", Path("/proc/cpuinfo").read_text(), re.M).group(1)
    except (OSError, AttributeError):
        pass
    return {"cores": os.cpu_count(), "cpu": model, "kernel": platform.release(),
            "memory_kib": int(re.search(r"^MemTotal:\s+(\d+)", Path("/proc/meminfo").read_text(), re.M).group(1))}


def main():
    # Stopped from outside, it still stops the program and the server.
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: sys.exit(130))
    OUT.mkdir(parents=True, exist_ok=True)
    started = datetime.now(timezone.utc)
    load_start = os.getloadavg()
    forget_token()
    fakes = DesktopFakes()
    server = GameServer(log=open(OUT / "server.log", "w"))
    program = None
    try:
        token = sign_in_stored(server, EMAIL)
        program = subprocess.Popen([str(PROGRAM)], stdout=subprocess.DEVNULL, stderr=open(OUT / "program.log", "w"))
        page = Page()
        wait_until(lambda: bar_view(page)["gold"], 60, "the bar to come up signed in", interval=0.5)
        soak = Soak(server, page, token, program)
        soak.run()
    finally:
        if program is not None and program.poll() is None:
            program.terminate()
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
        server.stop()
        fakes.stop()

    report = {
        "date": started.isoformat(timespec="seconds"),
        "machine": machine(),
        "load_average_at_start": load_start,
        "load_average_at_end": os.getloadavg(),
        "minutes": MINUTES,
        "growth_from_s": GROWTH_FROM,
        "panel_every_s": PANEL_EVERY,
        "faults_on": FAULTS,
        "cycle_s": CYCLE,
        "faults": soak.faults,
        "alarms": soak.alarms,
        "panels_toggled": soak.panels_toggled,
        "panel_failures": soak.panel_failures,
        "crashes": soak.crashes,
        "samples": soak.samples,
    }
    report["goals"] = soak_goals.evaluate(report, RECOVERY_GOAL)
    (OUT / "report.json").write_text(json.dumps(report, indent=1) + "\n")
    soak_goals.plot(report, OUT)
    print(soak_goals.table(report))
    print(f"\nwritten to {OUT / 'report.json'} and {OUT / 'soak.png'}")


if __name__ == "__main__":
    main()
