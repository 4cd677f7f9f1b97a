"""The README's soak section: the latest soak of each kind (panel pace, with
or without the fault schedule) side by side in one table, and their memory in
one plot. `make soak` runs it after each soak.

  soak_readme.py <soak folder> <README.md> <plot.png>

The soak folder holds one folder per kind, each with the report.json and
samples.dat of its latest run. The section is the text between the README's
soak:begin and soak:end markers; without them the README is left alone."""

import json
import re
import subprocess
import sys
import textwrap
from datetime import datetime
from pathlib import Path

import soak_goals

BEGIN, END = "<!-- soak:begin -->", "<!-- soak:end -->"
# The three kinds the goals are set for come first, in this order.
ORDER = ("panels-20s-faults", "idle-faults", "idle-quiet")


def kind_label(report):
    panels = f"a panel every {report['panel_every_s']:g} s" if report["panel_every_s"] else "no panel"
    return f"{panels}, {'faults' if report['faults_on'] else 'no fault'}"


def latest_reports(folder):
    runs = {}
    for path in sorted(folder.glob("*/report.json")):
        report = json.loads(path.read_text())
        if "growth_from_s" in report:
            runs[path.parent.name] = (report, path.parent / "samples.dat")
    named = [k for k in ORDER if k in runs] + sorted(k for k in runs if k not in ORDER)
    return [(k, *runs[k]) for k in named]


def cell(goal):
    if goal is None or goal["value"] is None:
        return "—"
    value = goal["value"]
    return f"**{value}**" if goal["met"] is False else str(value)


def flat_cell(goals, what):
    verdicts = [goals.get(f"{role} {what} flat", {}).get("met") for role in soak_goals.ROLES]
    return "flat" if all(verdicts) else "**not flat: " + ", ".join(
        role for role, met in zip(soak_goals.ROLES, verdicts) if not met) + "**"


def section(runs, plot_name):
    first = runs[0][1]
    growth_from = {r["growth_from_s"] / 60 for _, r, _ in runs}
    header = "| | " + " | ".join(kind_label(r) for _, r, _ in runs) + " | goal |"
    rows = [header, "|---|" + "---:|" * len(runs) + "---|"]

    def row(name, cells, goal=""):
        rows.append(f"| {name} | " + " | ".join(cells) + f" | {goal} |")

    row("run", [f"{datetime.fromisoformat(r['date']):%Y-%m-%d %H:%M} UTC, {r['minutes']:g} min" for _, r, _ in runs])
    for role in ("web", "host", "network"):
        row(f"{role} anonymous memory growth (MB/h)",
            [cell(r["goals"].get(f"{role} anonymous memory growth (MB/h)")) for _, r, _ in runs],
            f"< {soak_goals.GROWTH_GOAL_MB_PER_HOUR[role]:g}")
    row("PSS growth, web / host / network (MB/h)",
        [" / ".join(cell(r["goals"].get(f"{role} PSS growth (MB/h)")) for role in ("web", "host", "network"))
         for _, r, _ in runs])
    row("open descriptors", [flat_cell(r["goals"], "fds") for _, r, _ in runs], "flat")
    row("threads", [flat_cell(r["goals"], "threads") for _, r, _ in runs], "flat")
    row("bar current after each fault (s, worst)",
        [cell(r["goals"].get("bar current after each fault (s, worst)")) for _, r, _ in runs], "≤ 10")
    row("crashes", [cell(r["goals"]["no crash"]) for _, r, _ in runs], "0")
    row("alarms dismissed / panels opened",
        [f"{sum(1 for a in r['alarms'] if a['dismissed'])} / {r['panels_toggled']}" for _, r, _ in runs])
    row("load average at start / end (1 min)",
        [f"{r['load_average_at_start'][0]:.1f} / {r['load_average_at_end'][0]:.1f}" for _, r, _ in runs])
    machine = first["machine"]
    from_text = " or ".join(f"{m:g}" for m in sorted(growth_from))
    intro = ("The latest soak of each kind, as `make soak` wrote it: `make soak` (a panel every 20 s, the "
             "fault schedule), `NB_SOAK_PANEL_EVERY=0 make soak` (no panel; faults and alarms as scheduled) and "
             "`NB_SOAK_PANEL_EVERY=0 NB_SOAK_FAULTS=0 make soak` (no panel, no fault), which may run side by side. "
             f"Growth of anonymous memory is the least-squares slope from minute {from_text} to the end; bold "
             f"marks a goal missed. Machine: {machine['cores']} cores ({machine['cpu']}), "
             f"{machine['memory_kib'] // 1024 // 1024} GiB, kernel {machine['kernel']}.")
    return "\n".join([textwrap.fill(intro, 76, break_on_hyphens=False, break_long_words=False), "", *rows, "", f"![Soak: anonymous memory per process, latest run of each kind]({plot_name})"])


def plot(runs, out):
    series = []
    for index, (kind, report, data) in enumerate(runs, start=1):
        series.append((index, kind_label(report), data))
    lines = {role: ", ".join(f"'{data}' u 1:{column} w l lw 2 lc {index} t '{label}'"
                             for index, label, data in series)
             for role, column in (("web", 9), ("host", 5), ("network", 13))}
    arrows = "".join(f"set arrow from {m:.3f}, graph 0 to {m:.3f}, graph 1 nohead dt 2\n"
                     for m in sorted({r["growth_from_s"] / 60 for _, r, _ in runs}))
    script = f"""
set terminal pngcairo size 900,720 font 'sans,9'
set output '{out}'
set multiplot layout 3,1 title 'Soaks: anonymous memory (MiB); dashed: growth counts from here'
set key outside right
set grid
{arrows}
set ylabel 'web process'
plot {lines['web']}
set ylabel 'host'
plot {lines['host']}
set ylabel 'network process'
set xlabel 'minutes'
plot {lines['network']}
unset multiplot
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def main():
    folder, readme, plot_path = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    runs = latest_reports(folder)
    if not runs:
        return
    text = readme.read_text()
    match = re.search(re.escape(BEGIN) + r".*?" + re.escape(END), text, re.S)
    if not match:
        print(f"{readme.name} has no soak section ({BEGIN} … {END}); left alone")
        return
    plot(runs, plot_path)
    body = section(runs, plot_path.relative_to(readme.parent).as_posix())
    readme.write_text(text[:match.start()] + f"{BEGIN}\n{body}\n{END}" + text[match.end():])
    print(f"{readme.name}: soak section written ({', '.join(k for k, _, _ in runs)})")


if __name__ == "__main__":
    main()
