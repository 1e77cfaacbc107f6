#!/usr/bin/env bash
# Peak memory of a rasterize batch, runner and worker processes together:
# samples the summed RSS of every glyphora-cli process every 50 ms while the
# first N icons of the raster corpus (made by bench/raster.sh) are rendered.
#
#   bench/peak_rss.sh [BUILD_DIR] N...      e.g. bench/peak_rss.sh build 100 1000
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"; shift || true
cli="$build/bin/glyphora-cli"
src="$here/corpus/icons"
[ -d "$src" ] || { echo "run bench/raster.sh first to make the corpus"; exit 1; }
for n in "${@:-100 1000}"; do
  in=$(mktemp -d); out=$(mktemp -d)
  ls "$src" | awk -v n="$n" 'NR <= n' | while read -r f; do ln -s "$src/$f" "$in/$f"; done
  "$cli" rasterize --size 512x512 --dest "$out" --jobs 2 "$in" >/dev/null &
  pid=$!; peak=0; peakw=0
  while kill -0 "$pid" 2>/dev/null; do
    s=$(ps -o rss= -C glyphora-cli | awk '{s+=$1} END {print s+0}')
    w=$(ps -o rss=,args= -C glyphora-cli | awk '/worker/ {if ($1>m) m=$1} END {print m+0}')
    [ "$s" -gt "$peak" ] && peak=$s
    [ "$w" -gt "$peakw" ] && peakw=$w
    sleep 0.05
  done
  echo "| $n | $((peak / 1024)) MiB | $((peakw / 1024)) MiB | $(ls "$out" | wc -l) |"
  rm -rf "$in" "$out"
done
