#!/usr/bin/env bash
# Document text extraction: growth on long documents, then the comparison with standard tools.
# Usage: bench/formats/run.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
bin="$build/bench/formats/bench_formats"
[ -x "$bin" ] || { echo "bench/formats: $bin not built (cmake --build $build --target bench_formats lumova-inspect)"; exit 1; }
echo "== growth"
QT_QPA_PLATFORM=offscreen "$bin" growth
bash "$root/bench/formats/doctext.sh" "$build"
