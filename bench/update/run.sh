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

# Best of five: wall time and CPU time (user + system) in ms. On a shared machine the CPU time is
# the fair figure (the wall time includes waiting for a core).
best() {
  local best_wall=0 best_cpu=0
  for _ in 1 2 3 4 5; do
    local line wall cpu
    /usr/bin/time -o "$work/time" -f "%e %U %S" "$@" >/dev/null 2>&1 || true
    line=$(tail -n1 "$work/time")
    wall=$(awk '{ printf "%d", $1 * 1000 }' <<<"$line")
    cpu=$(awk '{ printf "%d", ($2 + $3) * 1000 }' <<<"$line")
    if [ "$best_wall" -eq 0 ] || [ "$wall" -lt "$best_wall" ]; then best_wall=$wall; fi
    if [ "$best_cpu" -eq 0 ] || [ "$cpu" -lt "$best_cpu" ]; then best_cpu=$cpu; fi
  done
  echo "$best_wall $best_cpu"
}
read -r ours_wall ours_cpu < <(best "$inspect" verify-signature package.tar.gz package.minisig key.pub)
read -r theirs_wall theirs_cpu < <(best minisign -V -q -p key.pub -x package.minisig -m package.tar.gz)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
echo "verify ${size_mb} MB (ED, BLAKE2b-512 streamed), best of 5:"
echo "  wall: lumova-inspect ${ours_wall} ms, minisign -V ${theirs_wall} ms, ratio $(ratio "$ours_wall" "$theirs_wall")"
echo "  cpu:  lumova-inspect ${ours_cpu} ms, minisign -V ${theirs_cpu} ms, ratio $(ratio "$ours_cpu" "$theirs_cpu") (target <= 1.1)"
