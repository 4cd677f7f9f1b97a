#!/usr/bin/env python3
# What each package (and, with --own, each of our own modules) adds to the
# page script once brotli-compressed: the script is compressed whole, then
# again with that part's bytes cut out, and the difference is its share. Runs
# over a build made with a source map, by default a fresh one.
#
#   bench/page-breakdown.py [--own] [dist-dir-with-sourcemap]
import collections
import os
import json
import pathlib
import subprocess
import sys
import tempfile

B64 = {c: i for i, c in enumerate("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")}


def vlq(text):
    out, value, shift = [], 0, 0
    for ch in text:
        digit = B64[ch]
        value += (digit & 31) << shift
        if digit & 32:
            shift += 5
        else:
            out.append(-(value >> 1) if value & 1 else value >> 1)
            value, shift = 0, 0
    return out


def brotli(data):
    return len(subprocess.run(["brotli", "-c", "-q", "11"], input=data.encode(), capture_output=True, check=True).stdout)


def part_of(source, own):
    if "node_modules/" in source:
        path = source.rsplit("node_modules/", 1)[1].split("/")
        return "/".join(path[:2]) if path[0].startswith("@") else path[0]
    local = source.rsplit("/ui/", 1)[-1]
    return local if own else local.split("/")[0]


def main():
    args = [a for a in sys.argv[1:] if a != "--own"]
    own = "--own" in sys.argv[1:]
    repo = pathlib.Path(__file__).resolve().parent.parent
    with tempfile.TemporaryDirectory() as tmp:
        dist = pathlib.Path(args[0]) if args else pathlib.Path(tmp) / "dist"
        if not args:
            subprocess.run(["npx", "--no-install", "vite", "build", "--sourcemap", "--logLevel", "error"],
                           cwd=repo / "ui", env={**os.environ, "NB_PAGE_OUT_DIR": str(dist)},
                           check=True, stdout=subprocess.DEVNULL)
        map_path = next(dist.glob("assets/*.js.map"))
        source_map = json.loads(map_path.read_text())
        lines = map_path.with_suffix("").read_text().split("\n")

    spans = collections.defaultdict(list)
    source = 0
    for number, segments in enumerate(source_map["mappings"].split(";")):
        column, marks = 0, []
        for segment in filter(None, segments.split(",")):
            fields = vlq(segment)
            column += fields[0]
            if len(fields) > 1:
                source += fields[1]
            marks.append((column, source))
        for i, (start, src) in enumerate(marks):
            end = marks[i + 1][0] if i + 1 < len(marks) else len(lines[number])
            spans[part_of(source_map["sources"][src], own)].append((number, start, end))

    whole = "\n".join(lines)
    total = brotli(whole)
    rows = []
    for part, cuts in spans.items():
        kept = [list(line) for line in lines]
        for number, start, end in cuts:
            kept[number][start:end] = [""] * (end - start)
        rest = "\n".join("".join(line) for line in kept)
        rows.append((total - brotli(rest), len(whole) - len(rest), part))
    print(f"{'brotli':>8}{'bytes':>10}  part")
    for share, raw, part in sorted(rows, reverse=True):
        print(f"{share:>8,}{raw:>10,}  {part}")
    print(f"{total:>8,}{len(whole):>10,}  whole script")


if __name__ == "__main__":
    main()
