#!/usr/bin/env bash
# Huge chart options (50 smooth area lines, 10,000 legend names over 5 pies of 10,000 slices, bars,
# scatter, time axes): time to parse, lay out and paint at n and 2n items, and on a resize.
# Usage: bench/charts/run.sh [BUILD_DIR]   (a Release build gives the figures of docs/robustness.md)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
bin="$build/bench/charts/bench_charts"
[ -x "$bin" ] || { echo "bench/charts: $bin not built (cmake --build $build --target bench_charts)"; exit 1; }
QT_QPA_PLATFORM=offscreen "$bin"
