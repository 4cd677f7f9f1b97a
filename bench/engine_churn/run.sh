#!/usr/bin/env bash
# `make soak-engine`: the web engine alone under the soak's panel pace, for
# NB_SOAK_MINUTES (default 60). Writes <build>/soak-engine/report.json.
set -euo pipefail
build_dir=$(cd "${1:-build}" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build "$build_dir" --target nb_bench_engine_churn
exec "$repo/tests/support/desktop-session.sh" --wm -- \
  /usr/bin/python3 "$repo/bench/engine_churn/engine_churn.py" "$build_dir" "$build_dir/soak-engine"
