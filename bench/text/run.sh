#!/usr/bin/env bash
# Highlighter throughput, side by side: `lumova-inspect highlight --bench` against pygmentize
# (Pygments, lexing only, in process) and source-highlight (whole run) on the same files.
# Usage: bench/text/run.sh [BUILD_DIR] [OUT_DIR]
# Installs the Debian packages python3-pygments and source-highlight when they are missing.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build/dev}"
out="${2:-$build/bench/text}"
inspect="$build/tools/preview-cli/lumova-inspect"
[ -x "$inspect" ] || { echo "bench/text: $inspect not built (cmake --build $build --target lumova-inspect)"; exit 1; }

need=()
python3 -c 'import pygments' 2>/dev/null || need+=(python3-pygments)
command -v source-highlight >/dev/null || need+=(source-highlight)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "bench/text: installing ${need[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

mkdir -p "$out/corpus"
bash "$here/make-corpus.sh" "$out/corpus"

python3 - "$inspect" "$out" <<'PY'
import json, os, subprocess, sys, time
inspect, out = sys.argv[1], sys.argv[2]
corpus = os.path.join(out, "corpus")
# file → (our key, Pygments lexer, source-highlight language)
langs = {"python.py": ("python", "python", "python"), "c.c": ("c", "c", "c"),
         "cpp.cpp": ("cpp", "cpp", "cpp"), "javascript.js": ("javascript", "javascript", "javascript"),
         "json.json": ("json", "json", "json"), "markup.html": ("markup", "html", "html"),
         "bash.sh": ("bash", "bash", "sh"), "css.css": ("css", "css", "css")}
from pygments.lexers import get_lexer_by_name
from pygments.token import Text, Whitespace
rows = []
for name, (key, plex, shl) in langs.items():
    path = os.path.join(corpus, name)
    if not os.path.exists(path):
        continue
    src = open(path, encoding="utf-8", errors="replace").read()
    mb = len(src.encode("utf-8")) / 1e6
    ours = json.loads(subprocess.check_output([inspect, "highlight", "--bench", path]).decode().strip().splitlines()[-1])
    lexer = get_lexer_by_name(plex)
    best = None
    for _ in range(3):
        t = time.perf_counter(); toks = [tok for tok in lexer.get_tokens(src)]; dt = time.perf_counter() - t
        best = dt if best is None else min(best, dt)
    ptoks = sum(1 for ttype, v in toks if v.strip())
    best_sh = None
    for _ in range(3):
        t = time.perf_counter()
        subprocess.run(["source-highlight", "-s", shl, "-f", "esc", "-i", path, "-o", "/dev/null"], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        dt = time.perf_counter() - t
        best_sh = dt if best_sh is None else min(best_sh, dt)
    ours_mbs = mb / ours["seconds"]
    rows.append((name, mb, ours["tokens"], ours["tokensPerSecond"], ours_mbs, ptoks / best, mb / best, mb / best_sh))
lines = ["| file | MB | our tokens | our tok/s | our MB/s | pygments tok/s | pygments MB/s | source-highlight MB/s | vs pygments | vs source-highlight |",
         "|---|---|---|---|---|---|---|---|---|---|"]
for r in rows:
    lines.append("| %s | %.2f | %d | %.2fM | %.1f | %.2fM | %.2f | %.2f | %.0f× | %.0f× |" % (
        r[0], r[1], r[2], r[3] / 1e6, r[4], r[5] / 1e6, r[6], r[7], r[4] / r[6], r[4] / r[7]))
text = "\n".join(lines)
print(text)
open(os.path.join(out, "results.md"), "w").write(text + "\n")
PY
