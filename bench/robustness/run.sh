#!/usr/bin/env bash
# Worst-case growth benchmark of the parsers (see docs/robustness.md).
# Usage: bench/robustness/run.sh [BUILD_DIR] [--scan-grammars]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/dev}"
shift || true
bin="$build/bench/robustness/bench_robustness"
[ -x "$bin" ] || nice cmake --build "$build" --target bench_robustness >/dev/null
QT_QPA_PLATFORM=offscreen "$bin" "$@"
