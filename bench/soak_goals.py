"""The soak's goals, judged over what it sampled from the minute growth
counts from, and its plot (gnuplot)."""

import statistics
import subprocess
from pathlib import Path

ROLES = ("host", "web", "network")
# Growth goals on anonymous memory, which only a process's own allocations
# move. PSS also moves as other processes map or drop the libraries it
# shares (soaks side by side, tests on the same machine), so it is shown
# beside them but not judged.
GROWTH_GOAL_MB_PER_HOUR = {"host": 0.5, "web": 1.0, "network": 0.5}


def kib_to_mb(kib):
    """/proc's KiB in the MB (10^6 bytes) the growth goals are set in."""
    return kib * 1024 / 1e6


def slope_per_hour(points):
    """Least-squares slope of (seconds, value) points, per hour."""
    if len(points) < 2:
        return None
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    den = sum((x - mx) ** 2 for x in xs)
    if den == 0:
        return None
    return 3600.0 * sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den


def quarters(values):
    """The first and the last quarter of values (at least one each)."""
    n = max(1, len(values) // 4)
    return values[:n], values[-n:]


FLAT_GOAL = "last-quarter median ≤ first-quarter high"


def evaluate(report, recovery_goal_s):
    after = [s for s in report["samples"] if s["t_s"] >= report["growth_from_s"]]
    # Counts taken while a fault holds connections open or away say nothing
    # about the trend.
    quiet = [s for s in after if s["in_fault"] is None]
    goals = {}
    for role in ROLES:
        limit = GROWTH_GOAL_MB_PER_HOUR[role]
        for label, key, judged in (("anonymous memory", "anonymous_kib", True), ("PSS", "pss_kib", False)):
            growth = slope_per_hour([(s["t_s"], kib_to_mb(s["roles"][role][key])) for s in after if role in s["roles"]])
            goals[f"{role} {label} growth (MB/h)"] = {
                "value": None if growth is None else round(growth, 2),
                "goal": f"< {limit:g}" if judged else "",
                "met": (growth is not None and growth < limit) if judged else None,
            }
        for what in ("fds", "threads"):
            values = [s["roles"][role][what] for s in quiet if role in s["roles"]]
            if not values:
                goals[f"{role} {what} flat"] = {"value": None, "goal": FLAT_GOAL, "met": False}
                continue
            first, last = quarters(values)
            # Worker pools start and end threads as work comes; flat means
            # the last quarter stays within what the first quarter reached.
            first_median, last_median, first_high = statistics.median(first), statistics.median(last), max(first)
            goals[f"{role} {what} flat"] = {
                "value": f"median {first_median:g} → {last_median:g}, first-quarter high {first_high} "
                         f"(range {min(values)}–{max(values)})",
                "goal": FLAT_GOAL,
                "met": last_median <= first_high,
            }
    recoveries = [f["recovered_after_s"] for f in report["faults"]]
    worst = max((r for r in recoveries if r is not None), default=None)
    if report["faults_on"]:
        goals["bar current after each fault (s, worst)"] = {
            "value": worst if None not in recoveries else f"{recoveries.count(None)} of {len(recoveries)} never",
            "goal": f"≤ {recovery_goal_s:g}",
            "met": bool(recoveries) and None not in recoveries and worst <= recovery_goal_s,
        }
    goals["no crash"] = {"value": len(report["crashes"]), "goal": "0", "met": not report["crashes"]}
    return goals


def verdict(goal):
    return "" if goal["met"] is None else "met" if goal["met"] else "MISSED"


def table(report):
    lines = ["| goal (from minute %g) | measured | target | met |" % (report["growth_from_s"] / 60),
             "|---|---|---|---|"]
    for name, goal in report["goals"].items():
        lines.append(f"| {name} | {goal['value']} | {goal['goal']} | {verdict(goal)} |")
    by_kind = {}
    for fault in report["faults"]:
        by_kind.setdefault(fault["kind"], []).append(fault["recovered_after_s"])
    lines.append("")
    lines.append("faults (bar current again after, s): " + "; ".join(
        f"{kind} {', '.join('never' if r is None else f'{r:g}' for r in values)}" for kind, values in by_kind.items()))
    rang = [a["rang_after_s"] for a in report["alarms"]]
    lines.append(f"alarms rung and dismissed: {sum(1 for a in report['alarms'] if a['dismissed'])} of {len(rang)}; "
                 f"panels opened and closed: {report['panels_toggled']} ({report['panel_failures']} missed)")
    return "\n".join(lines)


def plot(report, out: Path):
    data = out / "samples.dat"
    with data.open("w") as f:
        f.write("# minutes " + " ".join(f"{r}_pss_mib {r}_fds {r}_threads {r}_anonymous_mib" for r in ROLES) + "\n")
        for s in report["samples"]:
            cols = [f"{s['t_s'] / 60:.3f}"]
            for role in ROLES:
                v = s["roles"].get(role)
                cols += ([f"{v['pss_kib'] / 1024:.2f}", str(v["fds"]), str(v["threads"]), f"{v['anonymous_kib'] / 1024:.2f}"]
                         if v else ["NaN"] * 4)
            f.write(" ".join(cols) + "\n")
    faults = "".join(
        f"set object rect from {f['start_s'] / 60:.3f}, graph 0 to {(f['start_s'] + f['length_s']) / 60:.3f}, graph 1 "
        "fc rgb '#eeeeee' fs solid noborder behind\n" for f in report["faults"])
    growth_from = report["growth_from_s"] / 60
    script = f"""
set terminal pngcairo size 900,720 font 'sans,9'
set output '{out / "soak.png"}'
set multiplot layout 3,1 title 'Soak {report["date"]}, {report["minutes"]:g} min, {report["machine"]["cores"]} cores (grey: faults; dashed: growth counts from here)'
set key outside right
set grid
set xrange [0:{report["minutes"]:g}]
set arrow from {growth_from:.3f}, graph 0 to {growth_from:.3f}, graph 1 nohead dt 2
{faults}
set ylabel 'memory (MiB)'
plot '{data}' u 1:2 w l lw 2 lc 1 t 'host PSS', '' u 1:6 w l lw 2 lc 2 t 'web PSS', '' u 1:10 w l lw 2 lc 3 t 'network PSS', \
     '' u 1:5 w l lw 1 dt 2 lc 1 t 'host anonymous', '' u 1:9 w l lw 1 dt 2 lc 2 t 'web anonymous', \
     '' u 1:13 w l lw 1 dt 2 lc 3 t 'network anonymous'
set ylabel 'open descriptors'
plot '{data}' u 1:3 w l lw 2 lc 1 t 'host', '' u 1:7 w l lw 2 lc 2 t 'web', '' u 1:11 w l lw 2 lc 3 t 'network'
set ylabel 'threads'
set xlabel 'minutes'
plot '{data}' u 1:4 w l lw 2 lc 1 t 'host', '' u 1:8 w l lw 2 lc 2 t 'web', '' u 1:12 w l lw 2 lc 3 t 'network'
unset multiplot
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
