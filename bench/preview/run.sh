#!/usr/bin/env bash
# Preview engine benchmarks: text decoding throughput and descriptor/renderer detection over a
# generated folder, timed through lumova-inspect. Prints JSON lines.
#   bench/preview/run.sh [BUILD_DIR]
set -euo pipefail
build_dir="${1:-build/dev}"
inspect="$build_dir/tools/preview-cli/lumova-inspect"
if [ ! -x "$inspect" ]; then
  echo "bench/preview: $inspect not built (cmake --build $build_dir --target lumova-inspect)" >&2
  exit 1
fi
work="$(mktemp -d /tmp/lumova-bench-preview.XXXXXX)"
trap 'rm -rf "$work"' EXIT

echo "# decodeTextBytes, 100 MiB per input (best of 3)"
"$inspect" bench-decode --mb 100

echo "# detect --batch over 5,000 files of mixed names"
exts=(txt md py ts tsx csv tsv json svg png jpg pdf docx xlsx pptx zip glb psd dxf mp4 mp3 log yaml "")
for i in $(seq 1 5000); do
  ext="${exts[$((i % ${#exts[@]}))]}"
  name="file-$i${ext:+.$ext}"
  printf 'line %s\n' "$i" > "$work/$name"
done
"$inspect" detect --batch "$work" --read | tail -n 1
