#!/usr/bin/env bash
# Starts lumova-service with its demo data and the app pointed at it. Ctrl+C (or quitting the app)
# stops both.
set -euo pipefail
build_dir="${1:-build/dev}"
service_bin="$build_dir/tools/service/lumova-service"
app_bin="$build_dir/src/app/lumova"
data_dir="${LUMOVA_RUN_DATA:-$build_dir/run-data}"
port="${LUMOVA_SERVICE_PORT:-8787}"
mkdir -p "$data_dir/service"

# The folder the agent's "本地"/"local" turn lists and reads from (LUMOVA_LOCAL_DEMO_DIR to pick another).
local_demo="${LUMOVA_LOCAL_DEMO_DIR:-$(cd "$data_dir" && pwd)/local-demo}"
if [ -z "${LUMOVA_LOCAL_DEMO_DIR:-}" ] && [ ! -e "$local_demo" ]; then
  mkdir -p "$local_demo/草稿"
  printf '# 本机示例文件夹\n\n智能体可以在你同意后列出这个文件夹、读取其中的文本文件。\n' >"$local_demo/说明.md"
  printf '日期,事项\n2026-03-01,整理资料\n2026-03-02,撰写周报\n' >"$local_demo/待办.csv"
fi

log="$data_dir/service.log"
"$service_bin" --port "$port" --data-dir "$data_dir/service" --local-demo-dir "$local_demo" >"$log" 2>&1 &
service_pid=$!
trap 'kill $service_pid 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  grep -q '^LUMOVA_READY=1' "$log" 2>/dev/null && break
  kill -0 $service_pid 2>/dev/null || { cat "$log"; echo "lumova-service did not start" >&2; exit 1; }
  sleep 0.1
done
service_url=$(sed -n 's/^LUMOVA_SERVICE_URL=//p' "$log" | head -n1)
realtime_url=$(sed -n 's/^LUMOVA_REALTIME_URL=//p' "$log" | head -n1)
realtime_url="${realtime_url:-ws://127.0.0.1:$((port + 1))/ws}"
grep -v '^LUMOVA_' "$log" || true
echo "app: $app_bin --service-url $service_url --realtime-url $realtime_url"

args=(--service-url "$service_url" --realtime-url "$realtime_url" "${@:2}")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "$(uname)" != "Darwin" ]; then
  echo "No display found: running the app under Xvfb (xvfb-run). Set DISPLAY to see its window."
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR; XDG_RUNTIME_DIR="$(mktemp -d /tmp/lumova-run-XDG.XXXXXX)"; chmod 700 "$XDG_RUNTIME_DIR"
  fi
  xvfb-run -a -s "-screen 0 1280x800x24" "$app_bin" "${args[@]}"
else
  "$app_bin" "${args[@]}"
fi
