#!/usr/bin/env bash
# Resident memory of the real app over a long scripted session against lumova-service (sign in,
# then turn after turn: a message, the agent's question answered, the reply streamed to its end; a
# new conversation every four turns), printed every minute.
# Usage: bench/session/run.sh [BUILD_DIR] [MINUTES]   (SESSION_MINUTES or 30; Release build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
minutes="${2:-${SESSION_MINUTES:-30}}"
bin="$build/bench/session/bench_session"
[ -x "$bin" ] || { echo "bench/session: $bin not built (cmake --build $build --target bench_session)"; exit 1; }
tmp="$(mktemp -d)"; trap 'rm -rf "$tmp"' EXIT
export XDG_RUNTIME_DIR="$tmp/xdg"; mkdir -m 700 "$XDG_RUNTIME_DIR"
export LUMOVA_SERVICE_BIN="$build/tools/service/lumova-service"
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$bin" --minutes "$minutes"
