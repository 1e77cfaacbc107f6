#!/usr/bin/env bash
# Output formats benchmark: bytes and time of PNG (palette) and AVIF against
# PNG and WEBP on the icons of bench/raster.sh's corpus, in the same run,
# rounds alternating between the formats; the median of the rounds' times.
# One worker (--jobs 1), every icon at SIZE x SIZE, quality 80.
# Prints a Markdown block for RESULTS.md.
#
#   bench/formats.sh [BUILD_DIR] [SIZE] [ROUNDS] [FILES]   (default: build 256 3 200)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build}"
size="${2:-256}"
rounds="${3:-3}"
files="${4:-200}"
cli="$build/bin/glyphora-cli"
corpus="$here/corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
[ -x "$cli" ] || { echo "build glyphora-cli first ($cli)"; exit 1; }
"$here/corpus.sh" "$corpus"
mapfile -t inputs < <(find "$corpus/icons" -name '*.svg' | sort | awk -v n="$files" 'NR <= n')

bytes() { find "$1" -type f -printf '%s\n' | awk '{s+=$1} END {print s+0}'; }
median() { sort -n | awk '{a[NR] = $1} END {printf "%.2f", (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
formats=(png webp png-palette avif)

for r in $(seq "$rounds"); do
  for f in "${formats[@]}"; do
    out="$work/$f"; rm -rf "$out"; mkdir -p "$out"
    t0=$EPOCHREALTIME
    "$cli" rasterize --size "${size}x${size}" --format "$f" --quality 80 --jobs 1 --dest "$out" "${inputs[@]}" \
      >/dev/null 2>"$work/$f.err" || true
    echo "$(echo "$EPOCHREALTIME - $t0" | bc)" >> "$work/$f.times"
    bytes "$out" > "$work/$f.bytes"
    ls "$out" | wc -l > "$work/$f.count"
    grep -c 'full colour' "$work/$f.err" > "$work/$f.fallbacks" || true
  done
done

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load average before: $(cut -d" " -f1-3 /proc/loadavg)"
echo "libavif $(pkg-config --modversion libavif), libimagequant $(pkg-config --modversion imagequant), libwebp $(pkg-config --modversion libwebp)"
echo
echo "| format | icons | outputs | bytes | bytes vs PNG | seconds (median of $rounds) | ms an icon | time vs PNG | full-colour fallbacks |"
echo "|---|---|---|---|---|---|---|---|---|"
pb=$(cat "$work/png.bytes"); pt=$(median < "$work/png.times")
for f in "${formats[@]}"; do
  b=$(cat "$work/$f.bytes"); t=$(median < "$work/$f.times"); n=$(cat "$work/$f.count")
  echo "| $f | ${#inputs[@]} | $n | $b | $(echo "scale=2; $b / $pb" | bc) | $t | $(echo "scale=1; $t * 1000 / ${#inputs[@]}" | bc) | $(echo "scale=2; $t / $pt" | bc) | $(cat "$work/$f.fallbacks") |"
done
