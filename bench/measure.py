"""Measures the program beside a bare web-view baseline in one run on one
machine: cold start to first paint, memory (PSS over every process of each),
idle CPU, the page's size, and the HTTP bridge. Prints a table and writes the
figures as JSON. Runs inside tests/support/desktop-session.sh --keyring.

  measure.py <build dir> <output json>

NB_BENCH_IDLE (seconds, default 300) shortens the idle period for a quick look;
idle CPU is taken over its last NB_BENCH_CPU seconds (default 120).
NB_BENCH_BASELINE_SOFTWARE=1 has the baseline paint in software, as the program
does, instead of through WebKit's default GL compositor."""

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

REPO = Path(__file__).resolve().parents[1]
BUILD = Path(sys.argv[1]).resolve()
OUT = Path(sys.argv[2])
PROGRAM = BUILD / "nebulark-companion"
BASELINE = BUILD / "bench" / "nb_bench_baseline"
FIRST_PAINT = BUILD / "bench" / "nb_bench_first_paint"
IDLE = int(os.environ.get("NB_BENCH_IDLE", "300"))
CPU_WINDOW = min(IDLE, int(os.environ.get("NB_BENCH_CPU", "120")))
RUNS = int(os.environ.get("NB_BENCH_RUNS", "7"))
CLK_TCK = os.sysconf("SC_CLK_TCK")
SERVER = "http://127.0.0.1:47800"


def tree(pid):
    """pid and all its descendants."""
    children = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry.name))
            except (OSError, IndexError):
                pass
    result, stack = [], [pid]
    while stack:
        p = stack.pop()
        result.append(p)
        stack.extend(children.get(p, []))
    return result


def pss_kib(pids):
    total = 0
    for p in pids:
        try:
            text = Path(f"/proc/{p}/smaps_rollup").read_text()
            total += int(re.search(r"^Pss:\s+(\d+)", text, re.M).group(1))
        except (OSError, AttributeError):
            pass
    return total


def cpu_ticks(pids):
    total = 0
    for p in pids:
        try:
            fields = Path(f"/proc/{p}/stat").read_text().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError):
            pass
    return total


def cold_start(command):
    times = []
    for _ in range(RUNS):
        out = subprocess.run([str(FIRST_PAINT), "Nebulark Companion", *command],
                             capture_output=True, text=True, timeout=90)
        if out.returncode == 0:
            times.append(float(out.stdout.strip()))
        time.sleep(0.5)
    return statistics.median(times) if times else None


def idle_costs(command):
    """PSS after the idle period, and CPU % of one core over its last stretch."""
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        time.sleep(IDLE - CPU_WINDOW)
        before = cpu_ticks(tree(proc.pid))
        t0 = time.monotonic()
        time.sleep(CPU_WINDOW)
        pids = tree(proc.pid)
        ticks = cpu_ticks(pids) - before
        elapsed = time.monotonic() - t0
        return {"pss_kib": pss_kib(pids), "cpu_percent": 100.0 * ticks / CLK_TCK / elapsed,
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


def sign_in():
    """A device token for a fresh player, stored where the program looks."""
    html = urllib.request.urlopen(SERVER + "/settings", timeout=5).read().decode()
    code = re.search(r'id="companion-code">([^<]+)<', html).group(1)
    request = urllib.request.Request(SERVER + "/desktop/login", method="POST",
                                     data=json.dumps({"email": "bench@example.com", "code": code}).encode(),
                                     headers={"content-type": "application/json"})
    token = json.loads(urllib.request.urlopen(request, timeout=5).read())["token"]
    subprocess.run(["secret-tool", "store", "--label=Nebulark Companion device token",
                    "service", "com.nebulark.companion", "account", "device-token"],
                   input=token, text=True, check=True)


def http_bridge():
    tool = BUILD / "bench" / "http" / "nb_bench_http"
    if not tool.exists():
        return None
    out = subprocess.run([str(tool)], capture_output=True, text=True, timeout=600)
    return out.stdout.strip()


def ratio(a, b):
    return round(a / b, 3) if a is not None and b else None


def main():
    results = {"page": page_sizes(),
               "baseline_paints_in_software": os.environ.get("NB_BENCH_BASELINE_SOFTWARE") == "1"}
    results["cold_start_ms"] = {"program": cold_start([str(PROGRAM)]), "baseline": cold_start([str(BASELINE)])}

    server = subprocess.Popen(["node", str(REPO / "devserver" / "src" / "server.js"), "--port", "47800"],
                              stdout=subprocess.PIPE, text=True)
    server.stdout.readline()
    try:
        sign_in()
        results["idle"] = {"program": idle_costs([str(PROGRAM)]), "baseline": idle_costs([str(BASELINE)])}
    finally:
        server.terminate()
        server.wait(10)
    results["http_bridge"] = http_bridge()

    cs = results["cold_start_ms"]
    prog, base = results["idle"]["program"], results["idle"]["baseline"]
    results["ratios"] = {
        "cold_start": ratio(cs["program"], cs["baseline"]),
        "memory_pss": ratio(prog["pss_kib"], base["pss_kib"]),
        "idle_cpu": ratio(prog["cpu_percent"], base["cpu_percent"]),
    }
    OUT.parent.mkdir(parents=True, exist_ok=True)
    OUT.write_text(json.dumps(results, indent=2) + "\n")

    page = results["page"]
    rows = [
        ("cold start to first paint (ms)", cs["program"], cs["baseline"], results["ratios"]["cold_start"], "≤ 1.15×"),
        ("memory, PSS all processes (KiB)", prog["pss_kib"], base["pss_kib"], results["ratios"]["memory_pss"], "≤ 1.10×"),
        (f"idle CPU over {CPU_WINDOW} s (% of a core)", round(prog["cpu_percent"], 3), round(base["cpu_percent"], 3),
         results["ratios"]["idle_cpu"], "< 0.3 %, ≤ 1.5×"),
        ("script, brotli (bytes)", page.get("script", {}).get("brotli"), "", "", "≤ 80,000"),
        ("style, brotli (bytes)", page.get("style", {}).get("brotli"), "", "", ""),
        ("whole asset table, brotli (bytes)", page["asset_table_brotli"], "", "", "< 100,000"),
    ]
    print(f"{'measure':40} {'program':>12} {'baseline':>12} {'ratio':>8}  goal")
    for name, p, b, r, goal in rows:
        print(f"{name:40} {str(p):>12} {str(b):>12} {str(r if r is not None else ''):>8}  {goal}")
    if results["http_bridge"]:
        print("\nHTTP bridge:\n" + results["http_bridge"])
    print(f"\nwritten to {OUT}")


if __name__ == "__main__":
    main()
