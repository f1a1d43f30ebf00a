#!/usr/bin/env bash
# Update verification: a 200 MB package checked by the updater's verifier (through
# `lumova-inspect verify-signature`) beside `minisign -V` on the same file and signature, in one
# run, best of five each. Prints both times and the ratio (target ≤ 1.1). Both read the file
# once: current signatures ("ED") are checked over a streamed BLAKE2b-512 hash.
#   bench/update/run.sh [BUILD_DIR] [SIZE_MB]   (use a release build for the figures)
set -euo pipefail
build_dir="${1:-build/dev}"
size_mb="${2:-200}"
inspect="$build_dir/tools/preview-cli/lumova-inspect"
if [ ! -x "$inspect" ]; then
  echo "bench/update: $inspect not built (cmake --build $build_dir --target lumova-inspect)" >&2
  exit 1
fi
if ! command -v minisign >/dev/null 2>&1; then
  echo "bench/update: minisign is not installed; skipped" >&2
  exit 0
fi
inspect="$(cd "$(dirname "$inspect")" && pwd)/lumova-inspect"
work="$(mktemp -d /tmp/lumova-bench-update.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
cd "$work"
head -c "$((size_mb * 1024 * 1024))" /dev/urandom > package.tar.gz
minisign -G -W -p key.pub -s key.key >/dev/null
minisign -S -s key.key -m package.tar.gz -x package.minisig -t "file:lumova-9.9.9-linux-x86_64.tar.gz" >/dev/null
cat package.tar.gz > /dev/null  # both runs start with the file in the page cache

best() {  # best wall time in ms of five runs of "$@"
  local best_ns=0
  for _ in 1 2 3 4 5; do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    local ns=$((t1 - t0))
    if [ "$best_ns" -eq 0 ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
  done
  echo $((best_ns / 1000000))
}
ours=$(best "$inspect" verify-signature package.tar.gz package.minisig key.pub)
theirs=$(best minisign -V -q -p key.pub -x package.minisig -m package.tar.gz)
ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
echo "verify ${size_mb} MB (ED, BLAKE2b-512 streamed): lumova-inspect ${ours} ms, minisign -V ${theirs} ms, ratio ${ratio} (target <= 1.1)"
