#!/usr/bin/env bash
# The usage tab with a year of daily data: data-to-drawn time, period and view switches, and the
# growth of reading large hostile dashboards.
# Usage: bench/settings/run.sh [BUILD_DIR]   (a Release build gives the figures of docs/performance.md)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
bin="$build/bench/settings/bench_usage_tab"
[ -x "$bin" ] || { echo "bench/settings: $bin not built (cmake --build $build --target bench_usage_tab)"; exit 1; }
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$bin"
