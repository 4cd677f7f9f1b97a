"""What /proc says about the program's processes: which is the host, the web
process and the network process, and each one's PSS, open descriptors and
threads."""

import os
import re
from pathlib import Path

ROLES = {"WebKitWebProces": "web", "WebKitNetworkPr": "network"}


def descendants(root):
    """root and every process below it."""
    children = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry.name))
            except (OSError, IndexError):
                pass
    result, stack = [], [root]
    while stack:
        pid = stack.pop()
        result.append(pid)
        stack.extend(children.get(pid, []))
    return result


def program_processes(root):
    """{role: [pids]} for the host and WebKit's web and network processes
    (other helpers, such as a sandbox's, are left out)."""
    roles = {"host": [root]}
    for pid in descendants(root):
        if pid == root:
            continue
        try:
            name = Path(f"/proc/{pid}/comm").read_text().strip()
        except OSError:
            continue
        role = ROLES.get(name[:15])
        if role:
            roles.setdefault(role, []).append(pid)
    return roles


def measure(pids):
    """PSS and anonymous memory (KiB), open descriptors and threads, summed
    over pids. PSS shares the libraries' pages with every other process
    mapping them, so it moves as other programs on the machine come and go;
    anonymous memory (heaps, stacks) is the process's own and moves only
    with what it allocates."""
    pss = anonymous = fds = threads = 0
    for pid in pids:
        try:
            rollup = Path(f"/proc/{pid}/smaps_rollup").read_text()
            pss += int(re.search(r"^Pss:\s+(\d+)", rollup, re.M).group(1))
            anonymous += int(re.search(r"^Anonymous:\s+(\d+)", rollup, re.M).group(1))
            fds += len(os.listdir(f"/proc/{pid}/fd"))
            threads += int(re.search(r"^Threads:\s+(\d+)", Path(f"/proc/{pid}/status").read_text(), re.M).group(1))
        except (OSError, AttributeError):
            pass
    return {"pss_kib": pss, "anonymous_kib": anonymous, "fds": fds, "threads": threads}
