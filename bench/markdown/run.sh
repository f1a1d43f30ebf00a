#!/usr/bin/env bash
# Streaming Markdown into the views: a 200 KB reply into one MarkdownView, and a 100 KB reply with
# the whole message list of 2,000 older messages attached (software rendering, simulated time);
# opening a conversation of 2,000 messages and scrolling through it; then the parser's growth on
# its worst inputs at 80 KB and 160 KB.
# Usage: bench/markdown/run.sh [BUILD_DIR]   (a Release build gives the figures of docs/performance.md)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
bin="$build/bench/markdown/bench_markdown_stream"
[ -x "$bin" ] || { echo "bench/markdown: $bin not built (cmake --build $build --target bench_markdown_stream)"; exit 1; }
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$bin" all
growth="$build/bench/markdown/bench_markdown_growth"
if [ -x "$growth" ]; then "$growth"; else echo "bench/markdown: $growth not built"; fi
