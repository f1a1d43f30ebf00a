#!/usr/bin/env bash
# PDF preview: the viewer on a 300-page text document (first page, scroll frame times, memory),
# the open's growth, and per-page render times at 1.5x beside pdftoppm -r 108 and mutool draw -r 108.
# Usage: bench/pdf/run.sh [BUILD_DIR]   (a Release build gives the figures of docs/performance.md)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
bench="$build/bench/pdf/bench_pdf_viewer"
[ -x "$bench" ] || { echo "bench/pdf: $bench not built (cmake --build $build --target bench_pdf_viewer)"; exit 1; }
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bench" make "$work/report-300.pdf"
echo "== viewer"
"$bench" scroll "$work/report-300.pdf"
echo "== growth"
"$bench" growth
pages=1-60
echo "== render at 1.5x, pages $pages"
"$bench" render "$work/report-300.pdf" 1 60 1.5
per_page() {  # command... -> ms per page
  local start end
  start=$(date +%s%N); "$@" >/dev/null 2>&1; end=$(date +%s%N)
  echo "scale=2; ($end - $start) / 1000000 / 60" | bc
}
if command -v pdftoppm >/dev/null; then
  echo "pdftoppm -r 108: $(per_page pdftoppm -r 108 -f 1 -l 60 "$work/report-300.pdf" "$work/ppm") ms/page (PPM files written)"
fi
if command -v mutool >/dev/null; then
  echo "mutool draw -r 108: $(per_page mutool draw -r 108 -o "$work/mu-%d.ppm" "$work/report-300.pdf" "$pages") ms/page (PPM files written)"
  echo "mutool draw -r 108 (no output): $(per_page mutool draw -r 108 "$work/report-300.pdf" "$pages") ms/page"
fi
