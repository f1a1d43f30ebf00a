#!/usr/bin/env bash
# Media player window: time from opening a local 60 MB 1080p MP4 (H.264 + AAC, made with ffmpeg)
# to its first frame on screen, and from play to the next frame.
# Usage: bench/media/firstframe.sh [BUILD_DIR]   (a Release build gives the figures of docs/performance.md)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/release}"
bench="$build/bench/media/bench_media_open"
[ -x "$bench" ] || { echo "bench/media: $bench not built (cmake --build $build --target bench_media_open)"; exit 1; }
command -v ffmpeg >/dev/null || { echo "bench/media: ffmpeg is needed to make the test video"; exit 1; }
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
video="$work/1080p-60MB.mp4"
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
  -t 60 -c:v libx264 -preset ultrafast -b:v 7800k -maxrate 7800k -bufsize 4M -pix_fmt yuv420p \
  -c:a aac -b:a 128k -movflags +faststart "$video"
echo "video: $(du -m "$video" | cut -f1) MB, $(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 "$video")"
"$bench" "$video" 5
