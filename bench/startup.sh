#!/usr/bin/env bash
# Start-up benchmark: process start to first frame, and resident memory once the sign-in page has
# settled, with software rendering, beside a minimal Qt Quick Controls page with the same four
# controls (bench_minimal_page) measured in the same run, alternating. Prints the medians of N runs
# and the ratios. Usage: bench/startup.sh [BUILD_DIR] (RUNS=N; a Release build gives the figures of
# docs/performance.md).
set -euo pipefail
build_dir="${1:-build/dev}"
runs="${RUNS:-7}"
app="${LUMOVA_APP:-$build_dir/src/app/lumova}"  # LUMOVA_APP compares another build of the app
minimal="$build_dir/bench/startup/bench_minimal_page"
service="$build_dir/tools/service/lumova-service"
tmp="$(mktemp -d)"; trap 'kill ${svc:-0} 2>/dev/null || true; rm -rf "$tmp"' EXIT
export XDG_RUNTIME_DIR="$tmp/xdg"; mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software LUMOVA_PERF=1

"$service" --port 0 >"$tmp/svc.log" 2>&1 & svc=$!
for _ in $(seq 100); do grep -q '^LUMOVA_READY=1' "$tmp/svc.log" && break; sleep 0.1; done
url=$(sed -n 's/^LUMOVA_SERVICE_URL=//p' "$tmp/svc.log")

frames=(); rss=(); mframes=(); mrss=()
for i in $(seq "$runs"); do
  "$app" --service-url "$url" --realtime-url ws://127.0.0.1:9/ws --data-dir "$tmp/data$i" \
         --screenshot "$tmp/shot$i.png" 2>"$tmp/run$i.log" >/dev/null || true
  frames+=("$(sed -n 's/^\[perf\] first-frame-ms //p' "$tmp/run$i.log")")
  rss+=("$(sed -n 's/^\[perf\] rss-kib //p' "$tmp/run$i.log")")
  if [ -x "$minimal" ]; then
    "$minimal" 2>"$tmp/min$i.log" >/dev/null || true
    mframes+=("$(sed -n 's/^\[perf\] first-frame-ms //p' "$tmp/min$i.log")")
    mrss+=("$(sed -n 's/^\[perf\] rss-kib //p' "$tmp/min$i.log")")
  fi
done
median() { printf '%s\n' "$@" | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
f=$(median "${frames[@]}"); r=$(median "${rss[@]}")
echo "sign-in page: first frame $f ms, RSS $(awk -v r="$r" 'BEGIN {printf "%.1f", r/1024}') MiB (median of $runs; target RSS <= 70 MiB)"
if [ ${#mframes[@]} -gt 0 ]; then
  mf=$(median "${mframes[@]}"); mr=$(median "${mrss[@]}")
  echo "minimal page: first frame $mf ms, RSS $(awk -v r="$mr" 'BEGIN {printf "%.1f", r/1024}') MiB (median of $runs)"
  awk -v f="$f" -v mf="$mf" -v r="$r" -v mr="$mr" 'BEGIN {
    printf "ratio: first frame %.2fx the minimal page (target <= 1.2x), RSS %.2fx\n", f/mf, r/mr }'
else
  echo "minimal page: $minimal not built (cmake --build $build_dir --target bench_minimal_page)"
fi
