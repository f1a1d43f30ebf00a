#!/usr/bin/env bash
# Runs the test suite headless: offscreen software rendering, a private runtime folder, and a
# session bus with an unlocked gnome-keyring so that keychain tests talk to a real secret service.
set -euo pipefail
build_dir="${1:-build/dev}"
runtime_dir="$(mktemp -d /tmp/lumova-test-XDG.XXXXXX)"
chmod 700 "$runtime_dir"
trap 'rm -rf "$runtime_dir"' EXIT
export XDG_RUNTIME_DIR="$runtime_dir"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
export HOME="$runtime_dir/home"
mkdir -p "$HOME"
run_ctest() { ctest --test-dir "$build_dir" --output-on-failure -j2 --timeout 300 "$@"; }
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  export -f run_ctest
  export build_dir
  dbus-run-session -- bash -c '
    printf "lumova-test" | gnome-keyring-daemon --unlock --daemonize --components=secrets >/dev/null 2>&1 || true
    run_ctest'
else
  run_ctest
fi
