#!/usr/bin/env bash
# Runs every benchmark script under bench/ against a build directory.
set -euo pipefail
build_dir="${1:-build/dev}"
cd "$(dirname "$0")/.."
# The long session (bench/session) runs a few minutes here; alone it runs 30.
export SESSION_MINUTES="${SESSION_MINUTES:-3}"
for script in bench/*.sh bench/*/run.sh; do
  [ -f "$script" ] || continue
  case "$script" in bench/run.sh) continue ;; esac
  echo "== $script"
  bash "$script" "$build_dir"
done
