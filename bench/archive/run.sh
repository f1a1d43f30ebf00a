#!/usr/bin/env bash
# Archive listing beside bsdtar (the same library) and the directory of a large ZIP
# (see docs/performance.md, "Archive browser").
#   bench/archive/run.sh [BUILD_DIR]
# 1. a 100,000-entry TAR and ZIP: `bsdtar -tf` against `lumova-inspect archive-list --summary`
#    (names decoded, hidden entries left out, sorted in Chinese locale order), best of 3 wall times;
# 2. a 300 MB ZIP of 300 incompressible members: the time to read its directory (listMs).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/dev}"
inspect="$build/tools/preview-cli/lumova-inspect"
[ -x "$inspect" ] || nice cmake --build "$build" --target lumova-inspect >/dev/null
command -v bsdtar >/dev/null || { echo "bsdtar missing (apt-get install libarchive-tools)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import io, os, sys, tarfile, zipfile
work = sys.argv[1]
names = [f"资料/第{i % 97}组/file-{i}.txt" for i in range(100000)]
with tarfile.open(os.path.join(work, "100k.tar"), "w", format=tarfile.PAX_FORMAT) as t:
    for n in names:
        info = tarfile.TarInfo(n); info.size = 0; info.mtime = 1700000000
        t.addfile(info)
with zipfile.ZipFile(os.path.join(work, "100k.zip"), "w", zipfile.ZIP_STORED) as z:
    for n in names:
        z.writestr(zipfile.ZipInfo(n, (2024, 1, 1, 0, 0, 0)), b"")
with zipfile.ZipFile(os.path.join(work, "300mb.zip"), "w", zipfile.ZIP_STORED) as z:
    chunk = os.urandom(1 << 20)
    for i in range(300):
        z.writestr(zipfile.ZipInfo(f"media/clip-{i:03}.bin", (2024, 1, 1, 0, 0, 0)), chunk[i:] + chunk[:i])
PY

best_ms() {  # best wall time of 3 runs of "$@", in ms
  local best=999999 s e ms
  for _ in 1 2 3; do
    s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N)
    ms=$(( (e - s) / 1000000 )); [ "$ms" -lt "$best" ] && best=$ms
  done
  echo "$best"
}

printf '%-12s %10s %14s %7s\n' archive "bsdtar ms" "lumova ms" ratio
for f in 100k.tar 100k.zip; do
  b=$(best_ms bsdtar -tf "$work/$f")
  l=$(best_ms "$inspect" archive-list "$work/$f" --summary)
  printf '%-12s %10s %14s %7s\n' "$f" "$b" "$l" "$(awk -v l="$l" -v b="$b" 'BEGIN{printf "%.2f", l/(b>0?b:1)}')"
done
for f in 100k.tar 100k.zip; do
  "$inspect" archive-list "$work/$f" --summary | python3 -c 'import json,sys; d=json.load(sys.stdin); print("%s: %d entries, listing %.0f ms, sorting %.0f ms (inside lumova-inspect)" % (sys.argv[1], d["count"], d["listMs"], d["sortMs"]))' "$f"
done
echo "300mb.zip ($(du -m "$work/300mb.zip" | cut -f1) MB):"
for _ in 1 2 3; do
  "$inspect" archive-list "$work/300mb.zip" --summary
done | python3 -c 'import json,sys; r=[json.loads(l) for l in sys.stdin]; print("  directory read in %.1f ms (best of 3), %d entries" % (min(x["listMs"] for x in r), r[0]["count"]))'
b=$(best_ms bsdtar -tf "$work/300mb.zip")
l=$(best_ms "$inspect" archive-list "$work/300mb.zip" --summary)
echo "  wall: bsdtar -tf ${b} ms, lumova-inspect archive-list ${l} ms"
