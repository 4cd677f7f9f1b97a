"""Measures the program beside a bare web-view baseline in one run on one
machine: cold start (exec to the window mapped and to first paint), memory
(PSS over every process of each), idle CPU per process, the CPU cost of one
backend request, the page's size, and the HTTP bridge. Prints a table and
writes the figures as JSON. Runs inside tests/support/desktop-session.sh
--keyring --private-net.

  measure.py <build dir> <output json>

Idle figures are taken signed in to the local game server, which pings the
live channel at Socket.IO's usual interval (25 s). NB_BENCH_IDLE (seconds,
default 300) shortens the idle period for a quick look; idle CPU is taken over
its last NB_BENCH_CPU seconds (default 240, which evens out the engine's
occasional bursts). NB_BENCH_RUNS (default 15) sets the number of cold starts
of each, the program and the baseline taking turns. The baseline paints in
software, as the program does; NB_BENCH_BASELINE_GL=1 gives it WebKit's
default GL compositor instead."""

import json
import os
import re
import signal
import statistics
import subprocess
import sys
import time
import urllib.request
from pathlib import Path

from soak_probe import descendants as tree

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "support"))
from local_game import SERVER_URL, GameServer, sign_in_stored  # noqa: E402

BUILD = Path(sys.argv[1]).resolve()
OUT = Path(sys.argv[2])
PROGRAM = BUILD / "nebulark-companion"
BASELINE = BUILD / "bench" / "nb_bench_baseline"
FIRST_PAINT = BUILD / "bench" / "nb_bench_first_paint"
IDLE = int(os.environ.get("NB_BENCH_IDLE", "300"))
CPU_WINDOW = min(IDLE, int(os.environ.get("NB_BENCH_CPU", "240")))
RUNS = int(os.environ.get("NB_BENCH_RUNS", "15"))
CLK_TCK = os.sysconf("SC_CLK_TCK")


def pss_kib(pids):
    total = 0
    for p in pids:
        try:
            text = Path(f"/proc/{p}/smaps_rollup").read_text()
            total += int(re.search(r"^Pss:\s+(\d+)", text, re.M).group(1))
        except (OSError, AttributeError):
            pass
    return total


def cpu_ticks(pid):
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except (OSError, IndexError):
        return 0


def role(pid, root):
    """Which part of the program a process is: host, web, network or other."""
    if pid == root:
        return "host"
    try:
        name = Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "other"
    return {"WebKitWebProces": "web", "WebKitNetworkPr": "network"}.get(name[:15], "other")


def cold_starts(commands):
    """Medians of exec → window mapped and exec → first paint, and of the CPU
    time the program's process had used when its window was mapped, in ms, for
    each of {name: (command, env)}. The commands take turns, and the one that
    goes first changes every round: what the machine does over the minute
    (other load, the page cache, the last run's processes still ending) falls
    on all of them alike instead of on whichever ran its starts first."""
    samples = {name: ([], [], []) for name in commands}
    names = list(commands)
    for round_index in range(RUNS):
        shift = round_index % len(names)
        for name in names[shift:] + names[:shift]:
            command, env = commands[name]
            out = subprocess.run([str(FIRST_PAINT), "Nebulark Companion", *command],
                                 capture_output=True, text=True, timeout=90, env=env)
            if out.returncode == 0:
                for series, value in zip(samples[name], out.stdout.split()):
                    series.append(float(value))
            time.sleep(0.5)
    median = lambda values: statistics.median(values) if values else None
    return {name: {"mapped": median(mapped), "painted": median(painted), "cpu_to_mapped": median(cpu)}
            for name, (mapped, painted, cpu) in samples.items()}


def desktop_requests():
    with urllib.request.urlopen(SERVER_URL + "/dev/requests", timeout=5) as answer:
        return json.loads(answer.read())["desktop"]


def idle_costs(command, env=None):
    """PSS after the idle period; CPU % of one core over its last stretch, in
    all and per process role; backend requests counted at the game server
    over the same stretch."""
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True, env=env)
    try:
        time.sleep(IDLE - CPU_WINDOW)
        before = {p: cpu_ticks(p) for p in tree(proc.pid)}
        requests_before = desktop_requests()
        t0 = time.monotonic()
        time.sleep(CPU_WINDOW)
        pids = tree(proc.pid)
        elapsed = time.monotonic() - t0
        requests = desktop_requests() - requests_before
        seconds = {}
        for p in pids:
            used = (cpu_ticks(p) - before.get(p, 0)) / CLK_TCK
            seconds[role(p, proc.pid)] = seconds.get(role(p, proc.pid), 0.0) + used
        total = sum(seconds.values())
        return {"pss_kib": pss_kib(pids), "cpu_percent": 100.0 * total / elapsed,
                "cpu_percent_by_process": {k: round(100.0 * v / elapsed, 3) for k, v in sorted(seconds.items())},
                "cpu_seconds": round(total, 3), "requests": requests,
                "cpu_ms_per_request": round(1000.0 * total / requests, 2) if requests else None,
                "processes": len(pids)}
    finally:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(10)


def page_sizes():
    dist = BUILD / "ui" / "dist"
    sizes = {}
    total_brotli = 0
    for path in sorted(dist.rglob("*")):
        if not path.is_file():
            continue
        compressed = len(subprocess.run(["brotli", "-c", "-q", "11", str(path)],
                                        capture_output=True, check=True).stdout)
        total_brotli += compressed
        kind = {".js": "script", ".css": "style"}.get(path.suffix)
        if kind:
            sizes[kind] = {"bytes": path.stat().st_size, "brotli": compressed}
    sizes["asset_table_brotli"] = total_brotli
    return sizes


def http_bridge():
    tool = BUILD / "bench" / "http" / "nb_bench_http"
    if not tool.exists():
        return None
    out = subprocess.run([str(tool)], capture_output=True, text=True, timeout=600)
    return out.stdout.strip()


def ratio(a, b):
    return round(a / b, 3) if a is not None and b else None


def main():
    gl_baseline = os.environ.get("NB_BENCH_BASELINE_GL") == "1"
    baseline_env = dict(os.environ, NB_BENCH_BASELINE_SOFTWARE="0" if gl_baseline else "1")
    results = {"page": page_sizes(), "baseline_paints_in_software": not gl_baseline,
               "load_average_at_start": os.getloadavg(), "runs": RUNS, "cpu_window_s": CPU_WINDOW}
    results["cold_start_ms"] = cold_starts({"program": ([str(PROGRAM)], None),
                                            "baseline": ([str(BASELINE)], baseline_env)})

    server = GameServer()
    try:
        sign_in_stored(server, "bench@example.com")
        results["idle"] = {"program": idle_costs([str(PROGRAM)]),
                           "baseline": idle_costs([str(BASELINE)], baseline_env)}
    finally:
        server.stop()
    results["http_bridge"] = http_bridge()
    results["load_average_at_end"] = os.getloadavg()

    cs = results["cold_start_ms"]
    prog, base = results["idle"]["program"], results["idle"]["baseline"]
    results["ratios"] = {
        "window_mapped": ratio(cs["program"]["mapped"], cs["baseline"]["mapped"]),
        "first_paint": ratio(cs["program"]["painted"], cs["baseline"]["painted"]),
        "cpu_to_mapped": ratio(cs["program"]["cpu_to_mapped"], cs["baseline"]["cpu_to_mapped"]),
        "memory_pss": ratio(prog["pss_kib"], base["pss_kib"]),
        "idle_cpu": ratio(prog["cpu_percent"], base["cpu_percent"]),
    }
    OUT.parent.mkdir(parents=True, exist_ok=True)
    OUT.write_text(json.dumps(results, indent=2) + "\n")

    page = results["page"]
    by_process = prog["cpu_percent_by_process"]
    rows = [
        (f"exec → window mapped (ms, median of {RUNS})", cs["program"]["mapped"], cs["baseline"]["mapped"],
         results["ratios"]["window_mapped"], "≤ 1.05×"),
        ("  its CPU time until then (ms, median)", cs["program"]["cpu_to_mapped"], cs["baseline"]["cpu_to_mapped"],
         results["ratios"]["cpu_to_mapped"], ""),
        (f"exec → first paint (ms, median of {RUNS})", cs["program"]["painted"], cs["baseline"]["painted"],
         results["ratios"]["first_paint"], ""),
        ("memory, PSS all processes (KiB)", prog["pss_kib"], base["pss_kib"], results["ratios"]["memory_pss"], "≤ 1.05×"),
        (f"idle CPU over {CPU_WINDOW} s (% of a core)", round(prog["cpu_percent"], 3), round(base["cpu_percent"], 3),
         results["ratios"]["idle_cpu"], "< 0.3 %"),
        *((f"  of which {name}", share, base["cpu_percent_by_process"].get(name, ""), "", "")
          for name, share in by_process.items()),
        (f"backend requests in {CPU_WINDOW} s", prog["requests"], "", "", ""),
        ("CPU per backend request (ms)", prog["cpu_ms_per_request"], "", "", ""),
        ("script, brotli (bytes)", page.get("script", {}).get("brotli"), "", "", "≤ 80,000"),
        ("style, brotli (bytes)", page.get("style", {}).get("brotli"), "", "", ""),
        ("whole asset table, brotli (bytes)", page["asset_table_brotli"], "", "", "< 100,000"),
    ]
    print(f"{'measure':42} {'program':>12} {'baseline':>12} {'ratio':>8}  goal")
    for name, p, b, r, goal in rows:
        print(f"{name:42} {str(p):>12} {str(b):>12} {str(r if r is not None else ''):>8}  {goal}")
    print("load average (1, 5, 15 min) at start %.2f %.2f %.2f, at end %.2f %.2f %.2f"
          % (*results["load_average_at_start"], *results["load_average_at_end"]))
    if results["http_bridge"]:
        print("\nHTTP bridge:\n" + results["http_bridge"])
    print(f"\nwritten to {OUT}")


if __name__ == "__main__":
    main()
