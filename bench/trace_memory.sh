#!/usr/bin/env bash
# Memory of the tracer, in bytes per pixel: per stage (trace_memory_bench: the peak
# resident size of each stage above the program's own before decoding) and for the
# whole vtracer process (peak resident size from /usr/bin/time, less that of tracing
# one pixel), on a 12- and a 24-megapixel photo (the largest photo of mate-backgrounds,
# downloaded with apt-get download into bench/corpus/, scaled up) and on the costliest
# pictures there are for the clusterings (noise, a one-pixel checkerboard, 4 megapixels).
#   bench/trace_memory.sh [BUILD_DIR]          (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
VT=$BUILD/bin/vtracer/vtracer
MB=$BUILD/bench/trace_memory_bench
[ -x "$VT" ] && [ -x "$MB" ] || { echo "build vtracer and trace_memory_bench first" >&2; exit 1; }
C=bench/corpus/memory
mkdir -p "$C"
if [ ! -f "$C/photo-24mp.jpg" ]; then
  (cd "$C" && apt-get download mate-backgrounds >/dev/null 2>&1 && dpkg-deb -x mate-backgrounds_*.deb x)
  src=$(find "$C/x" -name 'Elephants_5640x3172.jpg' | head -1)
  convert "$src" -resize '4000x3000!' -quality 92 "$C/photo-12mp.jpg"
  convert "$src" -resize '6000x4000!' -quality 92 "$C/photo-24mp.jpg"
  convert -size 2000x2000 xc: -seed 1 +noise Random -alpha off "$C/noise-4mp.png"
  convert -size 2000x2000 pattern:gray50 -alpha off "$C/checker-4mp.png"
  convert -size 1x1 xc:gray "$C/one.png"
fi
echo "Per stage (peak above the program before decoding, bytes a pixel):"
echo
echo "| picture | options | stage | bytes a pixel |"
echo "|---|---|---|---|"
stages() {  # PICTURE OPTIONS...
  local f=$1
  shift
  "$MB" "$C/$f" "$@" | while IFS=$'\t' read -r size stage bpp; do
    echo "| $f ($size) | ${*:-default} | $stage | $bpp |"
  done
}
stages photo-24mp.jpg --preset auto
stages photo-24mp.jpg
stages noise-4mp.png
stages noise-4mp.png --preset bw
stages noise-4mp.png --clustering watershed
stages checker-4mp.png --preset photo
echo
echo "Whole process (peak resident size less that of tracing one pixel; default budget, 1024 MB):"
echo
echo "| picture | options | peak RSS MB | bytes a pixel | SVG bytes (- refused) |"
echo "|---|---|---|---|---|"
whole() {  # PICTURE "OPTIONS"...
  local f=$1 o
  shift
  for o in "$@"; do
    base=$( { /usr/bin/time -f %M "$VT" -i "$C/one.png" -o /tmp/trace-memory-$$.svg $o >/dev/null; } 2>&1 | tail -1)
    rm -f /tmp/trace-memory-$$.svg
    peak=$( { /usr/bin/time -f %M "$VT" -i "$C/$f" -o /tmp/trace-memory-$$.svg $o >/dev/null || true; } 2>&1 | tail -1)
    px=$(identify -format '%[fx:w*h]' "$C/$f")
    bytes=$(stat -c %s /tmp/trace-memory-$$.svg 2>/dev/null || echo -)
    echo "| $f | ${o:-default} | $((peak / 1024)) | $(awk -v p="$peak" -v b="$base" -v n="$px" 'BEGIN {printf "%.1f", (p - b) * 1024 / n}') | $bytes |"
    rm -f /tmp/trace-memory-$$.svg
  done
}
whole photo-12mp.jpg "--preset auto" ""
whole photo-24mp.jpg "--preset auto" "" "--preset bw"
whole noise-4mp.png "--preset auto" "" "--preset bw" "--clustering watershed" "--mode pixel"
whole checker-4mp.png "" "--preset photo" "--preset bw" "--clustering watershed" "--mode pixel"
