#!/usr/bin/env bash
# The local file tool on a folder of 100,000 (and 200,000) entries: `lumova-inspect read-local DIR
# --kind list` (200 entries, in the order the file system gives them) beside `ls -U | head -200`
# and a full `ls -U`, best of 5, with the listing's own time inside the process (the rest is the
# start-up of lumova-inspect, shown by `lumova-inspect help`) and the peak resident memory.
# Usage: bench/localfiles/run.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build/dev}"
out="${2:-$build/bench/localfiles}"
inspect="$build/tools/preview-cli/lumova-inspect"
[ -x "$inspect" ] || { echo "bench/localfiles: $inspect not built (cmake --build $build --target lumova-inspect)"; exit 1; }
mkdir -p "$out"

python3 - "$inspect" "$out" <<'PY'
import os, resource, subprocess, sys, time, json
inspect, out = sys.argv[1], sys.argv[2]

def folder(n):
    d = os.path.join(out, f"entries-{n}")
    if not os.path.isdir(d) or len(os.listdir(d)) != n:
        os.makedirs(d, exist_ok=True)
        for i in range(n):
            open(os.path.join(d, f"file-{i:06d}.txt"), "w").close()
    return d

def best(cmd, shell=False, runs=5):
    times, outs = [], []
    for _ in range(runs):
        t = time.perf_counter()
        p = subprocess.run(cmd, shell=shell, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - t)
        outs.append(p.stdout)
    return min(times), outs

startup, _ = best([inspect, "help"])
rows = []
for n in (100000, 200000):
    d = folder(n)
    ours, outs = best([inspect, "read-local", d, "--kind", "list"])
    answers = [json.loads(o) for o in outs]
    entries = len(answers[0]["list"])
    inside = min(a["elapsedMs"] for a in answers)
    head, _ = best(f"ls -U '{d}' | head -200 >/dev/null", shell=True)
    full, _ = best(["ls", "-U", d])
    rows.append((n, ours, inside, entries, head, full))
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024  # the largest child, MiB
print(f"lumova-inspect start-up alone (help): {startup*1000:.1f} ms")
print(f"{'entries':>8} {'read-local ms':>14} {'listing ms':>11} {'listed':>7} {'ls -U|head ms':>14} {'ls -U ms':>9}")
for n, ours, inside, entries, head, full in rows:
    print(f"{n:>8} {ours*1000:>14.1f} {inside:>11.0f} {entries:>7} {head*1000:>14.1f} {full*1000:>9.1f}")
print(f"listing growth 200k/100k: {rows[1][2]/max(rows[0][2], 1):.2f}x; peak RSS of the runs: {peak:.1f} MiB")
PY
