#!/usr/bin/env bash
# Preview benchmark: in the real window (offscreen), the time from an option
# change to the updated preview (debounce of 200 ms included), on an icon and
# on a large wallpaper; the longest pause of the window's event loop
# meanwhile; and, in the same run, the peers a user had before the preview:
# a one-file glyphora-cli batch with the same options, and rsvg-convert (the
# median of 10 calls of each, in turns). Prints Markdown for RESULTS.md.
#
#   bench/preview.sh [BUILD_DIR] [ROUNDS]      (default: build, 10)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
rounds="${2:-10}"
cmake --build "$build" -j2 --target preview_bench glyphora-cli vtracer >/dev/null
"$here/corpus.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work/rt}"
bench="$build/bin/preview_bench"
cli="$build/bin/glyphora-cli"
icon="$here/corpus/icons/$(ls "$here/corpus/icons" | sed -n 1p)"
wall="$here/corpus/large/joy-inksplat-theme_wallpaper_contents_images_3840x2160.svg"
# The pictures the trace preview gets: the same two drawings as PNG.
rsvg-convert -w 256 -h 256 -o "$work/icon.png" "$icon"
rsvg-convert -w 1920 -h 1080 -o "$work/wallpaper.png" "$wall"

call_ms() {
  local t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  echo "$(echo "($EPOCHREALTIME - $t0) * 1000" | bc)"
}
median() { sort -n | awk '{a[NR] = $1} END {printf "%.0f", (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load before the run: $(cut -d" " -f1-3 /proc/loadavg)"
echo
echo "Rasterize preview, grayscale flipped $rounds times (ms; the 200 ms debounce included):"
echo
echo "| drawing | output | preview median | best | worst | longest event-loop pause (idle peer) | glyphora-cli, one file | rsvg-convert | preview shows |"
echo "|---|---|---|---|---|---|---|---|---|"
for row in "$icon 512 512" "$wall 512 512" "$wall 3840 2160"; do
  read -r f w h <<<"$row"
  read -r n med best worst pause idle info < <("$bench" rasterize "$f" "$w" "$h" "$rounds")
  : >"$work/t1"; : >"$work/t2"
  for i in $(seq 10); do
    rm -rf "$work/out"; mkdir -p "$work/out"
    call_ms "$cli" rasterize --width "$w" --height "$h" --grayscale --dest "$work/out" "$f" >>"$work/t1"
    call_ms rsvg-convert -w "$w" -h "$h" -o "$work/out/peer.png" "$f" >>"$work/t2"
  done
  echo "| $(basename "$f") | ${w}x${h} PNG | $med | $best | $worst | $pause ($idle) | $(median <"$work/t1") | $(median <"$work/t2") | $info |"
done

echo
echo "Vectorize preview, preset flipped between None and Poster $rounds times (ms; trace, drawing back and PSNR):"
echo
echo "| picture | preview median | best | worst | longest event-loop pause (idle peer) | glyphora-cli vectorize, one file (Poster) | preview shows |"
echo "|---|---|---|---|---|---|---|"
for f in "$work/icon.png" "$work/wallpaper.png"; do
  read -r n med best worst pause idle info < <("$bench" vectorize "$f" "$rounds")
  : >"$work/t1"
  for i in $(seq 10); do
    rm -rf "$work/out"; mkdir -p "$work/out"
    call_ms "$cli" vectorize --preset poster --dest "$work/out" "$f" >>"$work/t1"
  done
  size=$(identify -format '%wx%h' "$f" 2>/dev/null || echo "?")
  echo "| $(basename "$f") ($size) | $med | $best | $worst | $pause ($idle) | $(median <"$work/t1") | $info |"
done
