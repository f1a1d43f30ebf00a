#!/usr/bin/env bash
# Start-up benchmark: process start to first frame, and resident memory once the sign-in page has
# settled, with software rendering. Prints the median of N runs.
set -euo pipefail
build_dir="${1:-build/dev}"
runs="${RUNS:-7}"
app="$build_dir/src/app/lumova"
service="$build_dir/tools/service/lumova-service"
tmp="$(mktemp -d)"; trap 'kill ${svc:-0} 2>/dev/null || true; rm -rf "$tmp"' EXIT
export XDG_RUNTIME_DIR="$tmp/xdg"; mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software LUMOVA_PERF=1

"$service" --port 0 >"$tmp/svc.log" 2>&1 & svc=$!
for _ in $(seq 100); do grep -q '^LUMOVA_READY=1' "$tmp/svc.log" && break; sleep 0.1; done
url=$(sed -n 's/^LUMOVA_SERVICE_URL=//p' "$tmp/svc.log")

frames=(); rss=()
for i in $(seq "$runs"); do
  "$app" --service-url "$url" --realtime-url ws://127.0.0.1:9/ws --data-dir "$tmp/data$i" \
         --screenshot "$tmp/shot$i.png" 2>"$tmp/run$i.log" >/dev/null || true
  frames+=("$(sed -n 's/^\[perf\] first-frame-ms //p' "$tmp/run$i.log")")
  rss+=("$(sed -n 's/^\[perf\] rss-kib //p' "$tmp/run$i.log")")
done
median() { printf '%s\n' "$@" | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "first frame (ms, median of $runs): $(median "${frames[@]}")"
echo "RSS at sign-in page (MiB, median): $(median "${rss[@]}" | awk '{printf "%.1f", $1/1024}')"
