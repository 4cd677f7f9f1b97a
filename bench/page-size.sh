#!/usr/bin/env bash
# The built page's size: script, style, entry document, favicon and their
# total, raw and brotli-compressed (quality 11, as the asset table stores them).
#
#   bench/page-size.sh [dist-dir] [json-out]
#
# Without a dist folder the page is built into a temporary one first. Prints a
# table; with json-out also writes the figures as JSON.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
dist=${1:-}
json_out=${2:-}

if [ -z "$dist" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  dist="$tmp/dist"
  (cd "$repo/ui" && NB_PAGE_OUT_DIR="$dist" npx --no-install vite build --logLevel error >/dev/null)
fi

/usr/bin/python3 - "$dist" "$json_out" <<'PY'
import json, pathlib, subprocess, sys

dist = pathlib.Path(sys.argv[1])
rows = {}
for path in sorted(p for p in dist.rglob("*") if p.is_file()):
    kind = {".js": "script", ".css": "style", ".html": "document", ".png": "favicon"}.get(path.suffix, path.name)
    raw = path.stat().st_size
    br = len(subprocess.run(["brotli", "-c", "-q", "11", str(path)], capture_output=True, check=True).stdout)
    entry = rows.setdefault(kind, {"bytes": 0, "brotli": 0})
    entry["bytes"] += raw
    entry["brotli"] += br
rows["total"] = {k: sum(r[k] for r in rows.values()) for k in ("bytes", "brotli")}

goals = {"script": "brotli ≤ 80,000", "total": "brotli < 100,000"}
print(f"{'part':<10}{'bytes':>10}{'brotli':>10}  goal")
for kind, r in rows.items():
    print(f"{kind:<10}{r['bytes']:>10,}{r['brotli']:>10,}  {goals.get(kind, '')}")
if sys.argv[2]:
    pathlib.Path(sys.argv[2]).write_text(json.dumps(rows, indent=2) + "\n")
PY
