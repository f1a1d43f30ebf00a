#!/usr/bin/env bash
# Image preview benchmarks, timed through lumova-inspect (prints plain lines and JSON):
#  1. header inspection of 1,000 pictures (`image-info --batch`) beside `exiftool -fast` and
#     ImageMagick `identify -ping` on the same files, in one run;
#  2. decode to the first frame of a 24-megapixel JPEG into a 1280 px viewport (the viewer's
#     path: scaled while decoding), beside ImageMagick with its JPEG size hint;
#  3. the bad inputs of the preview: time and peak resident memory of `image-render` on each;
#  4. growth of the inspectors on their worst inputs: time at 2n against time at n (≤ 3×).
#   bench/image/run.sh [BUILD_DIR]      (use a release build for the decode figures)
set -euo pipefail
build_dir="${1:-build/dev}"
inspect="$build_dir/tools/preview-cli/lumova-inspect"
if [ ! -x "$inspect" ]; then
  echo "bench/image: $inspect not built (cmake --build $build_dir --target lumova-inspect)" >&2
  exit 1
fi
have() { command -v "$1" >/dev/null 2>&1; }
if ! have convert; then
  echo "bench/image: ImageMagick (convert) is needed to make the pictures; skipped" >&2
  exit 0
fi
work="$(mktemp -d /tmp/lumova-bench-image.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
ms() { date +%s%N; }

# --- 1. 1,000 pictures -------------------------------------------------------------------------
src="$work/src" && mkdir -p "$src" "$work/set"
convert -size 2000x1500 plasma:fractal -quality 85 "$src/photo.jpg"
convert -size 1200x800 plasma:fractal "$src/photo.png"
convert -size 1200x800 plasma:fractal -quality 80 "$src/photo.webp"
convert -size 1600x1000 plasma:fractal -compress lzw "$src/scan.tif"
convert -size 640x480 plasma:fractal "$src/pic.bmp"
convert -size 256x256 plasma:fractal "$src/icon.ico"
convert -delay 10 -size 240x160 plasma:fractal plasma:fractal plasma:fractal plasma:fractal -loop 0 "$src/anim.gif"
convert -size 1200x800 plasma:fractal -quality 60 "$src/photo.heic" 2>/dev/null || true
printf '<svg xmlns="http://www.w3.org/2000/svg" width="480" height="320" viewBox="0 0 480 320"><rect width="480" height="320" fill="#4f46e5"/></svg>\n' >"$src/logo.svg"
originals=("$src"/*)
for i in $(seq 0 999); do
  f="${originals[$((i % ${#originals[@]}))]}"
  cp "$f" "$work/set/p$i.${f##*.}"
done
parts="${BENCH_IMAGE_PARTS:-1234}"   # which sections to run
if [[ $parts == *1* ]]; then
echo "# header inspection of 1,000 pictures (${#originals[@]} formats, $(du -sh "$work/set" | cut -f1)), wall time"
"$inspect" image-info --batch "$work/set" >/dev/null   # warm the page cache
t0=$(ms); "$inspect" image-info --batch "$work/set" >/dev/null; t1=$(ms)
lumova_ms=$(( (t1 - t0) / 1000000 ))
echo "lumova-inspect image-info --batch: ${lumova_ms} ms"
if have exiftool; then
  t0=$(ms); exiftool -fast -q -json "$work/set" >/dev/null 2>&1 || true; t1=$(ms)
  exif_ms=$(( (t1 - t0) / 1000000 ))
  echo "exiftool -fast: ${exif_ms} ms ($(awk "BEGIN{printf \"%.1f\", $exif_ms / ($lumova_ms > 0 ? $lumova_ms : 1)}")x lumova)"
else
  echo "exiftool: not installed (libimage-exiftool-perl)"
fi
if have identify; then
  t0=$(ms); identify -ping "$work/set"/* >/dev/null 2>&1 || true; t1=$(ms)
  id_ms=$(( (t1 - t0) / 1000000 ))
  echo "identify -ping: ${id_ms} ms ($(awk "BEGIN{printf \"%.1f\", $id_ms / ($lumova_ms > 0 ? $lumova_ms : 1)}")x lumova)"
fi

fi

# --- 2. 24-megapixel JPEG to the first frame -----------------------------------------------------
if [[ $parts == *2* ]]; then
echo "# decode to first frame: 6000 x 4000 JPEG into a 1280 px viewport (best of 5)"
convert -size 6000x4000 plasma:fractal -quality 90 "$work/24mp.jpg"
best=""
for _ in 1 2 3 4 5; do
  line=$("$inspect" image-render "$work/24mp.jpg" --out "$work/24mp.png" --max-side 1280)
  d=$(sed -E 's/.*"decodeMs":([0-9.]+).*/\1/' <<<"$line")
  best=$(awk -v a="${best:-1e9}" -v b="$d" 'BEGIN{print (b < a) ? b : a}')
done
echo "lumova decode (in process): ${best} ms -> $(sed -E 's/.*"width":([0-9]+).*"height":([0-9]+).*/\1 x \2/' <<<"$line")"
best=""
for _ in 1 2 3; do
  t0=$(ms); convert -define jpeg:size=2560x2560 "$work/24mp.jpg" -resize 1280x1280 "$work/im.bmp"; t1=$(ms)
  d=$(( (t1 - t0) / 1000000 ))
  best=$(awk -v a="${best:-1e9}" -v b="$d" 'BEGIN{print (b < a) ? b : a}')
done
echo "ImageMagick convert -define jpeg:size (whole process): ${best} ms"

fi

# --- 3. bad inputs: time and peak memory ----------------------------------------------------------
if [[ $parts == *3* ]]; then
echo "# bad inputs: image-render wall time and peak RSS (a legitimate 10000 x 10000 PNG first)"
convert -size 10000x10000 gradient:navy-orange "$work/10k.png"
python3 - "$work" <<'PY'
import struct, sys, zlib, os
w = sys.argv[1]
def chunk(k, d): return struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d) & 0xffffffff)
sig = b"\x89PNG\r\n\x1a\n"
open(f"{w}/truncated.png", "wb").write(open(f"{w}/10k.png", "rb").read()[:4096])
open(f"{w}/65535.png", "wb").write(sig + chunk(b"IHDR", struct.pack(">IIBBBBB", 65535, 65535, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(b"\0" * 1000)))
open(f"{w}/segments.jpg", "wb").write(b"\xff\xd8" + (b"\xff\xe1\xff\xff" + b"x" * 65533) * 2 + b"\xff\xd9")
open(f"{w}/loop.tif", "wb").write(b"MM\x00\x2a" + struct.pack(">IH", 8, 1) + struct.pack(">HHIHH", 256, 3, 1, 77, 0) + struct.pack(">I", 8))
open(f"{w}/entries.tif", "wb").write(b"II\x2b\x00\x08\x00\x00\x00" + struct.pack("<QQ", 16, 1 << 40) + b"\x00" * 40)
open(f"{w}/entity.svg", "w").write("<!DOCTYPE svg [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><text>&x;</text></svg>")
laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'>" + "".join(f"<!ENTITY {chr(c)} '{('&' + chr(c - 1) + ';') * 10}'>" for c in range(ord('b'), ord('l'))) + "]><svg xmlns='http://www.w3.org/2000/svg'><text>&k;</text></svg>"
open(f"{w}/laughs.svg", "w").write(laughs)
open(f"{w}/65535.ico", "wb").write(b"\x00\x00\x01\x00\xff\xff" + b"\x00" * 64)
open(f"{w}/empty.png", "wb").write(b"")
open(f"{w}/random.png", "wb").write(os.urandom(4096))
PY
if have convert; then
  convert -size 64x48 xc:teal "$work/small.heic" 2>/dev/null && python3 - "$work" <<'PY' || true
import sys
w = sys.argv[1]
b = bytearray(open(f"{w}/small.heic", "rb").read())
i = b.find(b"ispe")
if i > 0:
    b[i + 8:i + 16] = (100000).to_bytes(4, "big") * 2
    open(f"{w}/grid.heic", "wb").write(bytes(b))
PY
fi
for f in 10k.png truncated.png 65535.png segments.jpg loop.tif entries.tif entity.svg laughs.svg grid.heic 65535.ico empty.png random.png; do
  [ -f "$work/$f" ] || continue
  /usr/bin/time -o "$work/time.txt" -f "%e s, peak RSS %M KiB" \
    "$inspect" image-render "$work/$f" --out "$work/out.png" --max-side 1280 >"$work/render.json" 2>/dev/null || true
  echo "$f: $(cat "$work/time.txt" | tail -n 1) $(grep -o '"decoder":"[^"]*"\|"error":"[^"]*"' "$work/render.json" | tr '\n' ' ')"
done

fi

# --- 4. growth on worst inputs ------------------------------------------------------------------
if [[ $parts == *4* ]]; then
echo "# inspector growth on worst inputs (median us at n and 2n; the ratio should stay <= 3)"
python3 - "$work" <<'PY'
import struct, sys, zlib
w = sys.argv[1]
def chunk(k, d): return struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d) & 0xffffffff)
def box(k, p): return struct.pack(">I", len(p) + 8) + k + p
fctl = chunk(b"fcTL", b"\x00" * 26)
for n, tag in ((100000, "n"), (200000, "2n")):
    open(f"{w}/g-jpeg-{tag}.jpg", "wb").write(b"\xff\xd8" + b"\xff\xe1\x00\x02" * n + b"\xff\xd9")
    open(f"{w}/g-jpeg-junk-{tag}.jpg", "wb").write(b"\xff\xd8" + b"\x00" * (4 * n))
    open(f"{w}/g-png-{tag}.png", "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", b"\x00\x00\x00\x01" * 2 + b"\x08\x02\x00\x00\x00") + fctl * (n // 4))
    open(f"{w}/g-gif-{tag}.gif", "wb").write(b"GIF89a\x01\x00\x01\x00\x00\x00\x00" + b"\x21\xfe\x01x\x00" * n)
    open(f"{w}/g-webp-{tag}.webp", "wb").write(b"RIFF\x00\x00\x00\x00WEBPVP8X\x0a\x00\x00\x00\x02" + b"\x00" * 9 + b"ANMF\x00\x00\x00\x00" * n)
    open(f"{w}/g-svg-{tag}.svg", "wb").write(b"<svg " + b"a='b' " * n + b"width='1'>")
    open(f"{w}/g-heif-{tag}.heic", "wb").write(box(b"ftyp", b"heic\x00\x00\x00\x00mif1") + box(b"free", b"") * n)
PY
for kind in jpeg jpeg-junk png gif webp svg heif; do
  a=$("$inspect" image-info --time "$work"/g-$kind-n.* | sed -E 's/.*"us":([0-9.]+).*/\1/')
  b=$("$inspect" image-info --time "$work"/g-$kind-2n.* | sed -E 's/.*"us":([0-9.]+).*/\1/')
  echo "$kind: n ${a} us, 2n ${b} us, ratio $(awk "BEGIN{printf \"%.2f\", $b / ($a > 0 ? $a : 1)}")"
done
fi
