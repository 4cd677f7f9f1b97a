"""Writes the latest `make bench` run into the README, between the lines
`<!-- bench:begin -->` and `<!-- bench:end -->`: the date, the machine and
one table of the figures in results.json, each goal marked met or missed.

  readme_table.py <results.json> <README.md>"""

import datetime
import json
import os
import platform
import re
import sys
from pathlib import Path

BEGIN, END = "<!-- bench:begin -->", "<!-- bench:end -->"


def machine():
    cpuinfo = Path("/proc/cpuinfo").read_text()
    model = re.search(r"^model name\s*:\s*(.+)$", cpuinfo, re.M)
    virtual = re.search(r"^flags\s*:.*\bhypervisor\b", cpuinfo, re.M)
    memory = re.search(r"^MemTotal:\s*(\d+) kB", Path("/proc/meminfo").read_text(), re.M)
    try:
        system = platform.freedesktop_os_release().get("PRETTY_NAME", "Linux")
    except OSError:
        system = "Linux"
    parts = [f"{os.cpu_count()} cores" + (f" ({' '.join(model.group(1).split())})" if model else "")]
    if memory:
        parts.append(f"{round(int(memory.group(1)) / 1024 ** 2)} GiB")
    parts.append(system + (", virtual machine" if virtual else ""))
    return ", ".join(parts) + "; Xvfb, painting in software"


def number(value, digits=0):
    if value is None or value == "":
        return ""
    return f"{value:,.{digits}f}"


def judged(value, goal, limit, below):
    """`goal — met` or `goal — missed`, for a value that must stay at or
    below (or, with below, under) the limit."""
    if value is None:
        return goal
    met = value < limit if below else value <= limit
    return f"{goal} — {'met' if met else 'missed'}"


def http_rows(text):
    """The HTTP bench's two lines: bridge and direct libcurl figures."""
    rows = []
    for label, name, digits in (("small GET", "HTTP bridge, small GET (µs per request)", 0),
                                ("throughput", "HTTP bridge, streaming (MiB/s)", 0)):
        found = re.search(re.escape(label) + r".*?\)\s+([\d.]+)\s+([\d.]+)", text or "")
        if found:
            rows.append((name, number(float(found.group(1)), digits),
                         number(float(found.group(2)), digits) + " (direct libcurl)", "", ""))
    return rows


def table(results):
    cs, ratios, page = results["cold_start_ms"], results["ratios"], results["page"]
    prog, base = results["idle"]["program"], results["idle"]["baseline"]
    window = results.get("cpu_window_s", 240)
    runs = results.get("runs", 15)
    script = page.get("script", {}).get("brotli")
    rows = [
        (f"exec → window mapped (ms, median of {runs})", number(cs["program"]["mapped"]),
         number(cs["baseline"]["mapped"]), number(ratios["window_mapped"], 2),
         judged(ratios["window_mapped"], "≤ 1.05×", 1.05, False)),
        ("… CPU time used by then (ms, median)", number(cs["program"]["cpu_to_mapped"]),
         number(cs["baseline"]["cpu_to_mapped"]), number(ratios["cpu_to_mapped"], 2), ""),
        (f"exec → first paint (ms, median of {runs})", number(cs["program"]["painted"]),
         number(cs["baseline"]["painted"]), number(ratios["first_paint"], 2), ""),
        ("memory, PSS of all processes (KiB)", number(prog["pss_kib"]), number(base["pss_kib"]),
         number(ratios["memory_pss"], 3), judged(ratios["memory_pss"], "≤ 1.05×", 1.05, False)),
        (f"idle CPU over {window} s (% of one core)", number(prog["cpu_percent"], 2),
         number(base["cpu_percent"], 2), "", judged(prog["cpu_percent"], "< 0.3 %", 0.3, True)),
        *((f"… {name} process", number(share, 2),
           number(base["cpu_percent_by_process"].get(name), 2), "", "")
          for name, share in prog["cpu_percent_by_process"].items()
          if share or name in base["cpu_percent_by_process"]),
        (f"backend requests in {window} s", number(prog["requests"]), "", "", ""),
        ("CPU per backend request (ms, all processes)", number(prog["cpu_ms_per_request"]), "", "", ""),
        ("script, brotli (bytes)", number(script), "", "", judged(script, "≤ 80,000", 80000, False)),
        ("whole asset table, brotli (bytes)", number(page["asset_table_brotli"]), "", "",
         judged(page["asset_table_brotli"], "< 100,000", 100000, True)),
        *http_rows(results.get("http_bridge")),
    ]
    lines = ["| measure | program | baseline | ratio | goal |", "|---|---:|---:|---:|---|"]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def section(results, when):
    start, end = results["load_average_at_start"][0], results["load_average_at_end"][0]
    return (f"Latest run, {when:%Y-%m-%d %H:%M} UTC ({machine()}), `make bench`; load average "
            f"{start:.1f} at the start and {end:.1f} at the end:\n\n" + table(results))


def main():
    results = json.loads(Path(sys.argv[1]).read_text())
    readme = Path(sys.argv[2])
    text = readme.read_text()
    if BEGIN not in text or END not in text:
        sys.exit(f"{readme} has no {BEGIN} … {END} section")
    before, rest = text.split(BEGIN, 1)
    _, after = rest.split(END, 1)
    # The run ended when it wrote its results.
    when = datetime.datetime.fromtimestamp(Path(sys.argv[1]).stat().st_mtime, datetime.timezone.utc)
    readme.write_text(f"{before}{BEGIN}\n{section(results, when)}\n{END}{after}")
    print(f"README's bench table written ({readme})")


if __name__ == "__main__":
    main()
