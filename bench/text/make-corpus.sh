#!/usr/bin/env bash
# Builds the benchmark files (about 2 MB each) from sources already on a Debian system, so that
# nothing is downloaded: the Python standard library, system and Qt headers, JavaScript and HTML
# from /usr/share, shell scripts from /usr/bin; JSON and CSS are generated.
set -euo pipefail
dir="$1"; mkdir -p "$dir"
target=$((2 * 1024 * 1024))

fill() {  # fill NAME FILES...: concatenate until the target size
  local name="$1"; shift
  [ -s "$dir/$name" ] && return 0
  : > "$dir/$name"
  for f in "$@"; do
    [ -f "$f" ] || continue
    cat "$f" >> "$dir/$name"; printf '\n' >> "$dir/$name"
    [ "$(stat -c %s "$dir/$name")" -ge "$target" ] && break
  done
  [ -s "$dir/$name" ] || rm -f "$dir/$name"
}

py="$(python3 -c 'import os, json; print(os.path.dirname(os.path.dirname(json.__file__)))')"
mapfile -t pyfiles < <(find "$py" -maxdepth 2 -name '*.py' -size +8k 2>/dev/null | sort | head -400)
fill python.py "${pyfiles[@]}"
mapfile -t cfiles < <(find /usr/include -maxdepth 1 -name '*.h' -size +4k | sort)
fill c.c "${cfiles[@]}"
mapfile -t cppfiles < <(find /usr/include/x86_64-linux-gnu/qt6/QtCore -name 'q*.h' -size +8k 2>/dev/null | sort)
fill cpp.cpp "${cppfiles[@]}"
mapfile -t jsfiles < <(find /usr/share /usr/lib/node_modules -name '*.js' ! -name '*.min.js' -size +8k 2>/dev/null | sort | head -300)
fill javascript.js "${jsfiles[@]}"
mapfile -t htmlfiles < <(find /usr/share/doc -name '*.html' -size +4k 2>/dev/null | sort | head -400)
fill markup.html "${htmlfiles[@]}"
mapfile -t shfiles < <(grep -lsr '^#!/bin/sh\|^#!/usr/bin/env bash\|^#!/bin/bash' /usr/bin /usr/sbin /usr/lib/git-core 2>/dev/null |
  while read -r f; do [ "$(stat -c %s "$f")" -lt 262144 ] && echo "$f"; done | head -400)
fill bash.sh "${shfiles[@]}"

[ -s "$dir/json.json" ] || python3 - "$dir/json.json" <<'PY'
import json, random, sys
random.seed(7)
items = [{"id": i, "name": "item-%d" % i, "price": round(random.random() * 100, 2), "tags": ["a", "b", "c"][: i % 4],
          "active": i % 3 == 0, "owner": None, "meta": {"created": "2024-01-%02dT10:00:00Z" % (i % 28 + 1)}} for i in range(14000)]
open(sys.argv[1], "w").write(json.dumps(items, indent=2))
PY
[ -s "$dir/css.css" ] || python3 - "$dir/css.css" <<'PY'
import sys
parts = []
for i in range(12000):
    parts.append(".card-%d > .title:hover, #main a[href^=\"http\"] {\n  color: #%06x;\n  margin: %dpx 0 calc(100%% - %dem);\n  background: url(\"img/%d.png\") no-repeat; /* note %d */\n}\n" % (i, i * 2654435761 % 0xffffff, i % 40, i % 7, i, i))
open(sys.argv[1], "w").write("".join(parts))
PY
ls -la "$dir" | tail -n +2 | awk '{print "bench/text corpus:", $5, $9}'
