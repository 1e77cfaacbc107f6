#!/usr/bin/env bash
# Rasterize benchmark: glyphora-cli against rsvg-convert run once per file,
# in the same run, at 512 x 512 PNG; one file at a time (the median of 20
# calls of each, alternating); WEBP; and the PNG and WEBP encoder settings.
# Prints Markdown blocks for RESULTS.md.
#
#   bench/raster.sh [BUILD_DIR] [BEFORE_BUILD_DIR]     (default: build)
#
# BEFORE_BUILD_DIR, when given, is an earlier build of glyphora-cli whose
# WEBP run is timed in the same run, alternating with this one.
#
# The corpus is made on first use in bench/corpus/ (git-ignored) by
# bench/corpus.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build}"
before="${2:-}"
cli="$build/bin/glyphora-cli"
corpus="$here/corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

[ -x "$cli" ] || { echo "build glyphora-cli first ($cli)"; exit 1; }
command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing (librsvg2-bin)"; exit 1; }

"$here/corpus.sh" "$corpus"

bytes() { find "$1" -type f -printf '%s\n' | awk '{s+=$1} END {print s+0}'; }
now() { date +%s.%N; }

peer() {  # set -> seconds, bytes
  local out="$work/peer"; rm -rf "$out"; mkdir -p "$out"
  local t0; t0=$(now)
  for f in "$corpus/$1"/*.svg; do rsvg-convert -w 512 -h 512 -a -o "$out/$(basename "$f" .svg).png" "$f" || true; done
  echo "$(echo "$(now) - $t0" | bc) $(bytes "$out")"
}

ours() {  # set jobs [limit] [format] [cli] -> seconds, bytes, peak KiB, CPU %
  local out="$work/ours"; rm -rf "$out"; mkdir -p "$out"
  local inputs=("$corpus/$1")
  if [ -n "${3:-}" ]; then mapfile -t inputs < <(find "$corpus/$1" -name '*.svg' | sort | awk -v n="$3" 'NR <= n'); fi
  local t0; t0=$(now)
  /usr/bin/time -f '%M %P' -o "$work/rss" "${5:-$cli}" rasterize --size 512x512 --format "${4:-png}" --dest "$out" \
    --jobs "$2" "${inputs[@]}" >/dev/null 2>"$work/err" || true
  echo "$(echo "$(now) - $t0" | bc) $(bytes "$out") $(cat "$work/rss")"
}

# Wall time of one call in ms (the shell's clock, no extra process).
call_ms() {
  local t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  echo "$(echo "($EPOCHREALTIME - $t0) * 1000" | bc)"
}
median() { sort -n | awk '{a[NR] = $1} END {printf "%.1f", (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(free -g | awk '/Mem:/ {print $2}') GiB"
echo "librsvg $(pkg-config --modversion librsvg-2.0), $(rsvg-convert --version)"
echo
echo "Load average before the run: $(cut -d" " -f1-3 /proc/loadavg)"
echo
echo "| set | files | tool | seconds | files/s | ratio | output bytes | peak RSS | CPU |"
echo "|---|---|---|---|---|---|---|---|---|"
for set in icons large; do
  n=$(find "$corpus/$set" -name '*.svg' | wc -l)
  read -r ps pb < <(peer "$set")
  pf=$(echo "scale=1; $n / $ps" | bc)
  echo "| $set | $n | rsvg-convert per file | $ps | $pf | 1.0 | $pb | | |" | sed 's/\(\.[0-9][0-9]\)[0-9]*/\1/'
  for j in 1 2; do
    read -r s b m c < <(ours "$set" "$j")
    f=$(echo "scale=1; $n / $s" | bc)
    r=$(echo "scale=2; $f / $pf" | bc)
    echo "| $set | $n | glyphora-cli --jobs $j | $s | $f | $r | $b | $((m / 1024)) MiB | $c |" | sed 's/\(\.[0-9][0-9]\)[0-9]*/\1/'
  done
done
for k in 100 1000; do
  read -r s b m c < <(ours icons 2 "$k")
  echo "| icons | $k | glyphora-cli --jobs 2 (memory check) | $s | | | $b | $((m / 1024)) MiB | $c |" | sed 's/\(\.[0-9][0-9]\)[0-9]*/\1/'
done

# One file on the command line, as build scripts call converters: the median
# of 20 calls of each command, taken in turns so that both see the same load.
echo
echo "One file at a time (median of 20 calls each, in turns; ms):"
echo
echo "| file | glyphora-cli rasterize | rsvg-convert | ratio | glyphora-cli --version | rsvg-convert --version |"
echo "|---|---|---|---|---|---|"
for f in "$corpus/icons/$(ls "$corpus/icons" | head -1)" "$corpus/large/moonlight-theme_lockscreen_contents_images_1280x1024.svg"; do
  one="$work/one"; rm -rf "$one"; mkdir -p "$one"
  : >"$work/t1"; : >"$work/t2"; : >"$work/t3"; : >"$work/t4"
  for i in $(seq 20); do
    call_ms "$cli" rasterize --size 512x512 --dest "$one" "$f" >>"$work/t1"; rm -f "$one"/*
    call_ms rsvg-convert -w 512 -h 512 -a -o "$one/peer.png" "$f" >>"$work/t2"; rm -f "$one"/*
    call_ms "$cli" --version >>"$work/t3"
    call_ms rsvg-convert --version >>"$work/t4"
  done
  m1=$(median <"$work/t1"); m2=$(median <"$work/t2")
  echo "| $(basename "$f") | $m1 | $m2 | $(echo "scale=2; $m1 / $m2" | bc) | $(median <"$work/t3") | $(median <"$work/t4") |"
done

# WEBP: 1000 icons, this build and (when given) an earlier one in turns.
echo
echo "WEBP, 1000 icons at 512x512, --jobs 2 (PNG of this build for scale):"
echo
echo "| build | format | seconds | files/s | output bytes |"
echo "|---|---|---|---|---|"
n=$(find "$corpus/icons" -name '*.svg' | wc -l)
for round in 1 2 3; do
  for b in "$build" ${before:+"$before"}; do
    read -r s by _ < <(ours icons 2 "" webp "$b/bin/glyphora-cli")
    echo "| $b | webp | $s | $(echo "scale=1; $n / $s" | bc) | $by |" | sed 's/\(\.[0-9][0-9]\)[0-9]*/\1/'
  done
done
read -r s by _ < <(ours icons 2 "" png)
echo "| $build | png | $s | $(echo "scale=1; $n / $s" | bc) | $by |" | sed 's/\(\.[0-9][0-9]\)[0-9]*/\1/'

echo
echo "PNG settings (encode only, the same rendered pixels, first 300 icons):"
gcc -O2 -o "$work/png_settings" "$here/png_settings.c" $(pkg-config --cflags --libs librsvg-2.0 cairo spng libdeflate)
"$work/png_settings" $(find "$corpus/icons" -name '*.svg' | sort | awk 'NR <= 300')

echo
echo "WEBP settings (encode only, the same rendered pixels), first 300 icons, then the large set:"
gcc -O2 -o "$work/webp_settings" "$here/webp_settings.c" $(pkg-config --cflags --libs librsvg-2.0 cairo libwebp) -lm
"$work/webp_settings" $(find "$corpus/icons" -name '*.svg' | sort | awk 'NR <= 300')
echo
"$work/webp_settings" "$corpus/large"/*.svg
echo
echo "Load average after the run: $(cut -d" " -f1-3 /proc/loadavg)"
