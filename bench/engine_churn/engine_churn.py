"""The engine alone, sampled as the soak samples the program: runs
nb_bench_engine_churn for NB_SOAK_MINUTES (default 60) and reads its web
process's PSS and anonymous memory every 10 s. Runs inside
tests/support/desktop-session.sh --wm.

  engine_churn.py <build dir> <output folder>

Writes report.json and prints the growth after the warm-up, figured as the
soak figures it."""

import json
import os
import statistics
import subprocess
import sys
import time
from datetime import datetime, timezone
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "bench"))

import soak_goals  # noqa: E402
import soak_probe  # noqa: E402

BUILD = Path(sys.argv[1]).resolve()
OUT = Path(sys.argv[2]).resolve()
MINUTES = float(os.environ.get("NB_SOAK_MINUTES", "60"))
DURATION = MINUTES * 60
WARM_UP = min(600.0, DURATION / 5)
SAMPLE_EVERY = 10.0
# Read before the run, so that a mistyped value fails now, not after it.
EVERY_MS = int(os.environ.get("NB_CHURN_EVERY_MS", "20000"))
FUNCTIONS = int(os.environ.get("NB_CHURN_FUNCTIONS", "0"))


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    started = datetime.now(timezone.utc)
    probe = subprocess.Popen([str(BUILD / "bench" / "nb_bench_engine_churn")],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    samples = []
    t0 = time.monotonic()
    try:
        while time.monotonic() - t0 < DURATION and probe.poll() is None:
            web = soak_probe.program_processes(probe.pid).get("web")
            if web:
                sample = soak_probe.measure(web)
                sample["t_s"] = round(time.monotonic() - t0, 1)
                samples.append(sample)
            time.sleep(SAMPLE_EVERY)
    finally:
        probe.terminate()
        try:
            probe.wait(10)
        except subprocess.TimeoutExpired:
            probe.kill()

    settled = [s for s in samples if s["t_s"] >= WARM_UP]
    result = {"date": started.isoformat(timespec="seconds"), "minutes": MINUTES, "warm_up_s": WARM_UP,
              "every_ms": EVERY_MS, "functions": FUNCTIONS, "samples": samples}
    for key in ("pss_kib", "anonymous_kib"):
        slope = soak_goals.slope_per_hour([(s["t_s"], soak_goals.kib_to_mb(s[key])) for s in settled])
        result[key.replace("_kib", "_mb_per_hour")] = slope
    (OUT / "report.json").write_text(json.dumps(result, indent=1))

    if len(settled) < 2:
        print("too few samples after the warm-up")
        return 1
    first, last = soak_goals.quarters([s["anonymous_kib"] / 1024 for s in settled])
    print(f"engine alone, a panel every {result['every_ms'] / 1000:g} s running {result['functions']} functions, "
          f"{MINUTES:g} min, after the first {WARM_UP / 60:g} min:")
    print(f"  web process PSS growth {result['pss_mb_per_hour']:.2f} MB/h, "
          f"anonymous memory growth {result['anonymous_mb_per_hour']:.2f} MB/h")
    print(f"  anonymous memory, median of the first / last quarter: "
          f"{statistics.median(first):.1f} / {statistics.median(last):.1f} MiB")
    print(f"written to {OUT / 'report.json'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
