#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`, clang with ASan + UBSan) and runs each one for
# SECONDS seconds from its seeds (tests/fuzz/seeds/<name>) with its dictionary
# (tests/fuzz/dicts/<name>.dict). Fails on any crash, leak, sanitizer report, input slower than
# 2 s or RSS above 512 MiB; the input that failed is kept under build/fuzz/artifacts/.
#
#   scripts/fuzz.sh [SECONDS] [NAME...]     (default 10 s, every target)
# New inputs that reach new code are kept in build/fuzz/corpus/<name> and reused by later runs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-${FUZZ_SECONDS:-10}}"
shift || true
build=build/fuzz
[ -f "$build/build.ninja" ] || cmake --preset fuzz >/dev/null

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in tests/fuzz/fuzz_*.cpp; do
    name="${src##*/fuzz_}"
    names+=("${name%.cpp}")
  done
fi
targets=()
for name in "${names[@]}"; do targets+=("fuzz_$name"); done
if ! nice cmake --build "$build" --target "${targets[@]}" >"$build/build.log" 2>&1; then
  grep -E "error|FAILED" "$build/build.log" | head -40 >&2
  echo "fuzz: build failed (see $build/build.log)" >&2
  exit 1
fi

export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="*.debug=false;*.warning=false"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=64}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$build/artifacts" "$build/logs"
failed=()
printf '%-16s %10s %8s %8s  %s\n' target executions exec/s corpus result
for name in "${names[@]}"; do
  exe="$build/tests/fuzz/fuzz_$name"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -timeout=2 -rss_limit_mb=512 -print_final_stats=1
        -artifact_prefix="$build/artifacts/$name-")
  [ -f "tests/fuzz/dicts/$name.dict" ] && args+=(-dict="tests/fuzz/dicts/$name.dict")
  seeds=()
  [ -d "tests/fuzz/seeds/$name" ] && seeds+=("tests/fuzz/seeds/$name")
  log="$build/logs/$name.log"
  result=ok
  "$exe" "${args[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1 || result=FAILED
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  files=$(find "$corpus" -type f | wc -l)
  printf '%-16s %10s %8s %8s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "$files" "$result"
  if [ "$result" != ok ]; then
    failed+=("$name")
    grep -E "ERROR|SUMMARY|Test unit written|==[0-9]+==|#[0-9]+ 0x" "$log" | head -40 >&2 || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]} (logs in $build/logs, inputs in $build/artifacts)" >&2
  exit 1
fi
