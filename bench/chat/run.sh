#!/usr/bin/env bash
# Conversation store: loading and ordering 5,000 conversations, an older page above 10,000 messages.
# Usage: bench/chat/run.sh [BUILD_DIR]   (a Release build gives the figures of docs/performance.md)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/dev}"
bin="$build/bench/chat/bench_conversations"
[ -x "$bin" ] || { echo "bench/chat: $bin not built (cmake --build $build --target bench_conversations; needs libbenchmark-dev)"; exit 1; }
"$bin" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
"$build/bench/chat/bench_framedispatch" 2>/dev/null || echo "bench/chat: bench_framedispatch not built"
