#!/usr/bin/env bash
# Container inspection benchmarks, timed through lumova-inspect (prints plain lines):
#  1. `media-info --batch` over a folder of videos (MP4, MOV, MKV, WebM, AVI, HLS, DASH) beside
#     `ffprobe -v quiet -show_format -show_streams` and `mediainfo` on the same files, in one run;
#  2. a 2 GB sparse MP4 whose moov box follows the media data: time and bytes read;
#  3. growth of the inspectors on their worst inputs: time at 2n against time at n (<= 3x).
#   bench/media/mediainfo.sh [BUILD_DIR]     (BENCH_MEDIA_FILES=N sets the folder's size, 300)
# The videos are made with ffmpeg when it is installed, else from the small fixtures below.
set -euo pipefail
build_dir="${1:-build/dev}"
inspect="$build_dir/tools/preview-cli/lumova-inspect"
if [ ! -x "$inspect" ]; then
  echo "bench/media: $inspect not built (cmake --build $build_dir --target lumova-inspect)" >&2
  exit 1
fi
have() { command -v "$1" >/dev/null 2>&1; }
work="$(mktemp -d /tmp/lumova-bench-media.XXXXXX)"
trap 'rm -rf "$work"' EXIT
count="${BENCH_MEDIA_FILES:-300}"
ms() { date +%s%N; }
ratio() { awk "BEGIN{printf \"%.1f\", $1 / ($2 > 0 ? $2 : 1)}"; }

# --- the videos ---------------------------------------------------------------------------------
src="$work/src" && mkdir -p "$src" "$work/set"
if have ffmpeg; then
  ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
  lavfi=(-f lavfi -i "testsrc2=size=1280x720:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=48000")
  ff "${lavfi[@]}" -t 4 -c:v libx264 -preset ultrafast -c:a aac -movflags +faststart "$src/faststart.mp4"
  ff "${lavfi[@]}" -t 4 -c:v libx264 -preset ultrafast -c:a aac "$src/moov-last.mp4"
  ff "${lavfi[@]}" -t 4 -c:v libx264 -preset ultrafast -c:a aac "$src/clip.mov"
  ff "${lavfi[@]}" -t 4 -c:v libx264 -preset ultrafast -c:a aac "$src/film.mkv"
  ff "${lavfi[@]}" -t 2 -c:v libvpx -deadline realtime -b:v 1M -c:a libopus "$src/clip.webm"
  ff "${lavfi[@]}" -t 4 -c:v mpeg4 -c:a pcm_s16le "$src/clip.avi"
  ff "${lavfi[@]}" -t 6 -c:v libx264 -preset ultrafast -c:a aac -f hls -hls_time 2 -hls_playlist_type vod \
    -hls_segment_filename "$work/seg%d.ts" "$src/media.m3u8"
  mkdir -p "$work/dash"
  ff "${lavfi[@]}" -t 6 -c:v libx264 -preset ultrafast -c:a aac -f dash -seg_duration 2 "$work/dash/manifest.mpd"
  cp "$work/dash/manifest.mpd" "$src/manifest.mpd"
  made="ffmpeg"
else
  seeds="$(cd "$(dirname "$0")/../../tests/fuzz/seeds/mediaheader" && pwd)"
  for f in faststart.mp4 moov-last.mov clip.avi clip.webm film.mkv manifest.mpd media.m3u8; do cp "$seeds/$f" "$src/"; done
  made="the fuzz seeds (ffmpeg not installed)"
fi
printf '#EXTM3U\n#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=900000,BANDWIDTH=1280000\nhi.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=640000\nlo.m3u8\n' >"$src/master.m3u8"
originals=("$src"/*)
for i in $(seq 0 $((count - 1))); do
  f="${originals[$((i % ${#originals[@]}))]}"
  cp "$f" "$work/set/v$i.${f##*.}"
done

echo "# container inspection of $count files (${#originals[@]} kinds made with $made, $(du -sh "$work/set" | cut -f1)), wall time"
"$inspect" media-info --batch "$work/set" >/dev/null   # warm the page cache
t0=$(ms); "$inspect" media-info --batch "$work/set" >"$work/batch.json"; t1=$(ms)
batch_ms=$(( (t1 - t0) / 1000000 ))
echo "lumova-inspect media-info --batch (one process): ${batch_ms} ms, $(ratio "$batch_ms * 1000" "$count") us per file; $(tail -n 1 "$work/batch.json")"
t0=$(ms); for f in "$work/set"/*; do "$inspect" media-info "$f" >/dev/null; done; t1=$(ms)
each_ms=$(( (t1 - t0) / 1000000 ))
echo "lumova-inspect media-info FILE (a process per file): ${each_ms} ms"
if have ffprobe; then
  t0=$(ms); for f in "$work/set"/*; do ffprobe -v quiet -show_format -show_streams "$f" >/dev/null 2>&1 || true; done; t1=$(ms)
  probe_ms=$(( (t1 - t0) / 1000000 ))
  echo "ffprobe -v quiet -show_format -show_streams (a process per file): ${probe_ms} ms ($(ratio "$probe_ms" "$batch_ms")x lumova batch, $(ratio "$probe_ms" "$each_ms")x lumova per process)"
else
  echo "ffprobe: not installed (ffmpeg)"
fi
if have mediainfo; then
  t0=$(ms); mediainfo "$work/set" >/dev/null 2>&1 || true; t1=$(ms)
  mi_ms=$(( (t1 - t0) / 1000000 ))
  echo "mediainfo DIR (one process): ${mi_ms} ms ($(ratio "$mi_ms" "$batch_ms")x lumova batch)"
else
  echo "mediainfo: not installed"
fi

# --- 2 GB sparse MP4, moov at the end -------------------------------------------------------------
echo "# 2 GB sparse MP4 with the moov box after the media data"
python3 - "$work" "$src/moov-last.mp4" <<'PY'
import struct, sys, os
w, real = sys.argv[1], sys.argv[2]
moov = b""
if os.path.exists(real):
    data = open(real, "rb").read()
    pos = 0
    while pos + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if size == 1: size = struct.unpack(">Q", data[pos + 8:pos + 16])[0]
        if size < 8: break
        if kind == b"moov": moov = data[pos:pos + size]
        pos += size
if not moov:
    def box(t, p): return struct.pack(">I", len(p) + 8) + t + p
    tk = box(b"tkhd", b"\0" * 76 + struct.pack(">II", 1920 << 16, 1080 << 16))
    moov = box(b"moov", box(b"mvhd", b"\0" * 12 + struct.pack(">II", 1000, 7200000) + b"\0" * 80) + box(b"trak", tk))
ftyp = struct.pack(">I", 24) + b"ftypisom" + b"\0\0\2\0" + b"isommp41"
mdat = 2 << 30
with open(f"{w}/big.mp4", "wb") as f:
    f.write(ftyp + struct.pack(">I", 1) + b"mdat" + struct.pack(">Q", mdat))
    f.truncate(len(ftyp) + mdat)
    f.seek(len(ftyp) + mdat)
    f.write(moov)
PY
echo "file: $(du -h --apparent-size "$work/big.mp4" | cut -f1) apparent, $(du -h "$work/big.mp4" | cut -f1) on disk"
echo "lumova in process (median of 21, page cache warm): $("$inspect" media-info --time "$work/big.mp4")"
t0=$(ms); "$inspect" media-info "$work/big.mp4" >/dev/null; t1=$(ms)
echo "lumova-inspect media-info (whole process): $(( (t1 - t0) / 1000000 )) ms"
if have ffprobe; then
  t0=$(ms); ffprobe -v quiet -show_format -show_streams "$work/big.mp4" >/dev/null 2>&1 || true; t1=$(ms)
  echo "ffprobe (whole process): $(( (t1 - t0) / 1000000 )) ms"
fi

# --- growth on worst inputs ---------------------------------------------------------------------
echo "# inspector growth on worst inputs (median us at n and 2n; the ratio should stay <= 3)"
python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
def box(t, p): return struct.pack(">I", len(p) + 8) + t + p
def el(i, p): return i + b"\x01" + len(p).to_bytes(7, "big") + p
for n, tag in ((1, "n"), (2, "2n")):
    # Playlists and manifests are read from their first 64 KiB: n is 32 KiB.
    open(f"{w}/g-m3u8-{tag}.m3u8", "w").write("#EXTM3U\n#EXT-X-STREAM-INF:" + "AVERAGE-BANDWIDTH=1," * (1638 * n))
    open(f"{w}/g-mpd-s-{tag}.mpd", "w").write("<MPD>" + '<S d="1" r="3"/>' * (2048 * n))
    open(f"{w}/g-mpd-comments-{tag}.mpd", "w").write("<MPD>" + "<!-- - -- <S/> -->" * (1820 * n))
    # Box and element walks go through the whole file (up to their caps).
    open(f"{w}/g-mp4-boxes-{tag}.mp4", "wb").write(box(b"ftyp", b"isom\0\0\0\0") + box(b"free", b"\0" * 8) * (6000 * n))
    open(f"{w}/g-mp4-traks-{tag}.mp4", "wb").write(box(b"ftyp", b"isom\0\0\0\0") + box(b"moov", box(b"trak", box(b"free", b"")) * (1000 * n)))
    open(f"{w}/g-mkv-tracks-{tag}.mkv", "wb").write(el(b"\x1a\x45\xdf\xa3", el(b"\x42\x82", b"webm")) +
        el(b"\x18\x53\x80\x67", el(b"\x16\x54\xae\x6b", el(b"\xae", el(b"\x86", b"V_VP9" * (200 * n))) * 250)))
PY
for kind in m3u8 mpd-s mpd-comments mp4-boxes mp4-traks mkv-tracks; do
  a=$("$inspect" media-info --time "$work"/g-$kind-n.* | sed -E 's/.*"us":([0-9.]+).*/\1/')
  b=$("$inspect" media-info --time "$work"/g-$kind-2n.* | sed -E 's/.*"us":([0-9.]+).*/\1/')
  echo "$kind: n ${a} us, 2n ${b} us, ratio $(awk "BEGIN{printf \"%.2f\", $b / ($a > 0 ? $a : 1)}")"
done
