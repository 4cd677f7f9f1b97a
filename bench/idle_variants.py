"""Idle cost of the program under different environment settings (an engine
switch on or off), measured as `make bench` measures it: signed in to the
local game server, no panel open, CPU per process over the last stretch of an
idle period, PSS at its end. The variants take turns, round after round, so a
change in the machine's load falls on all of them alike. Runs inside
tests/support/desktop-session.sh --keyring --private-net.

  idle_variants.py <build dir> <output json> NAME=VAR=VALUE[,VAR=VALUE...] ...

NB_BENCH_IDLE and NB_BENCH_CPU as for measure.py (here default 150 and 120);
NB_BENCH_ROUNDS (default 2) rounds of every variant."""

import json
import os
import statistics
import sys
from pathlib import Path

os.environ.setdefault("NB_BENCH_IDLE", "150")
os.environ.setdefault("NB_BENCH_CPU", "120")
sys.path.insert(0, str(Path(__file__).resolve().parent))
import measure  # noqa: E402  (reads the build dir and output from argv)
from local_game import GameServer, sign_in_stored  # noqa: E402  (on the path measure sets)

ROUNDS = int(os.environ.get("NB_BENCH_ROUNDS", "2"))


def variants(args):
    result = {}
    for arg in args:
        name, _, settings = arg.partition("=")
        result[name] = dict(setting.split("=", 1) for setting in settings.split(",") if setting)
    return result


def main():
    chosen = variants(sys.argv[3:])
    runs = {name: [] for name in chosen}
    load = {"at_start": os.getloadavg()}
    server = GameServer()
    try:
        sign_in_stored(server, "bench@example.com")
        names = list(chosen)
        for round_index in range(ROUNDS):
            shift = round_index % len(names)
            for name in names[shift:] + names[:shift]:
                runs[name].append(measure.idle_costs([str(measure.PROGRAM)], dict(os.environ, **chosen[name])))
    finally:
        server.stop()
    load["at_end"] = os.getloadavg()
    measure.OUT.parent.mkdir(parents=True, exist_ok=True)
    measure.OUT.write_text(json.dumps({"variants": chosen, "runs": runs, "load_average": load}, indent=2) + "\n")

    print(f"idle CPU over {measure.CPU_WINDOW} s of {measure.IDLE} s, {ROUNDS} rounds (% of one core, each run)")
    for name, results in runs.items():
        cpu = [round(r["cpu_percent"], 3) for r in results]
        by_process = {}
        for r in results:
            for process, share in r["cpu_percent_by_process"].items():
                by_process.setdefault(process, []).append(share)
        print(f"{name:12} all {cpu} (median {statistics.median(cpu):.3f}); "
              + "; ".join(f"{p} {v}" for p, v in by_process.items())
              + f"; PSS KiB {[r['pss_kib'] for r in results]}")
    print("load average (1, 5, 15 min) at start %.2f %.2f %.2f, at end %.2f %.2f %.2f"
          % (*load["at_start"], *load["at_end"]))


if __name__ == "__main__":
    main()
