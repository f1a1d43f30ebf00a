#!/usr/bin/env bash
# Builds and runs the threaded tests under ThreadSanitizer (preset `tsan`, clang). Only the code
# those tests exercise is compiled, so this stays cheap enough for every CI run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/tsan
[ -f "$build/build.ninja" ] || cmake --preset tsan >/dev/null
nice cmake --build "$build" >/dev/null
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure
