#!/usr/bin/env bash
# Document text extraction beside standard tools on the same large files: a 200-page DOCX, a
# 100,000-row XLSX and a 300-page PDF, each through `lumova-inspect doc-text` and through
# docx2txt / pandoc, xlsx2csv / ssconvert and pdftotext (those installed). Wall and CPU time
# (best of 3) and maximum resident memory (/usr/bin/time -v).
# Usage: bench/formats/doctext.sh [BUILD_DIR]   (a Release build gives the figures of docs/performance.md)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
inspect="$build/tools/preview-cli/lumova-inspect"
maker="$build/bench/formats/bench_formats"
for bin in "$inspect" "$maker"; do
  [ -x "$bin" ] || { echo "bench/formats: $bin not built (cmake --build $build --target lumova-inspect bench_formats)"; exit 1; }
done
export QT_QPA_PLATFORM=offscreen
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$maker" make "$work" >/dev/null

# measure LABEL CMD... -> wall time and CPU time (user + system) of the best of 3 runs, and the
# maximum resident memory. On a shared machine the CPU time is the steadier figure.
measure() {
  local label="$1"; shift
  local best="" cpu="" rss=0 start end ms c
  for _ in 1 2 3; do
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt" 2>/dev/null || { echo "  $label: failed"; return; }
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    c=$(awk -F': ' '/User time|System time/ {s += $2} END {printf "%d", s * 1000}' "$work/time.txt")
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    if [ -z "$cpu" ] || [ "$c" -lt "$cpu" ]; then cpu=$c; fi
    rss=$(awk -F': ' '/Maximum resident/ {print int($2 / 1024)}' "$work/time.txt")
  done
  printf "  %-28s wall %6s ms  cpu %6s ms  %5s MiB  %9s chars out\n" "$label" "$best" "$cpu" "$rss" "$(wc -m <"$work/out.txt")"
}

echo "== 200-page DOCX ($(du -k "$work/report-200p.docx" | cut -f1) KiB)"
measure "lumova-inspect doc-text" "$inspect" doc-text "$work/report-200p.docx"
command -v docx2txt >/dev/null && measure "docx2txt" docx2txt "$work/report-200p.docx" -
command -v pandoc >/dev/null && measure "pandoc -t plain" pandoc -t plain "$work/report-200p.docx"

echo "== 100,000-row XLSX ($(du -k "$work/rows-100k.xlsx" | cut -f1) KiB)"
measure "lumova-inspect doc-text" "$inspect" doc-text "$work/rows-100k.xlsx"
command -v xlsx2csv >/dev/null && measure "xlsx2csv" xlsx2csv "$work/rows-100k.xlsx"
command -v ssconvert >/dev/null && measure "ssconvert" ssconvert "$work/rows-100k.xlsx" "fd://1" --export-type=Gnumeric_stf:stf_csv

echo "== 300-page PDF ($(du -k "$work/report-300p.pdf" | cut -f1) KiB)"
measure "lumova-inspect doc-text" "$inspect" doc-text "$work/report-300p.pdf"
command -v pdftotext >/dev/null && measure "pdftotext" pdftotext "$work/report-300p.pdf" -
true
