#!/usr/bin/env bash
# Peak memory of a rasterize batch, runner and worker processes together:
# every 50 ms, sums the memory of the glyphora-cli process and its children
# (the workers, whether started afresh or copies of the runner) while the
# first N icons of the raster corpus (made by bench/raster.sh) are rendered.
# RSS counts pages shared between the runner and copies of it once per
# process; PSS divides them between the processes that share them.
#
#   bench/peak_rss.sh [BUILD_DIR] N...      e.g. bench/peak_rss.sh build 100 1000
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"; shift || true
cli="$build/bin/glyphora-cli"
src="$here/corpus/icons"
[ -d "$src" ] || { echo "run bench/raster.sh first to make the corpus"; exit 1; }
kib() { awk -v k="$2" '$1 == k":" {print $2; exit}' "/proc/$1/$3" 2>/dev/null || true; }
echo "| icons | peak RSS, runner + workers | peak PSS, runner + workers | peak RSS of one worker | outputs |"
echo "|---|---|---|---|---|"
for n in "${@:-100 1000}"; do
  in=$(mktemp -d); out=$(mktemp -d)
  ls "$src" | awk -v n="$n" 'NR <= n' | while read -r f; do ln -s "$src/$f" "$in/$f"; done
  "$cli" rasterize --size 512x512 --dest "$out" --jobs 2 "$in" >/dev/null &
  pid=$!; peak=0; peakp=0; peakw=0
  while kill -0 "$pid" 2>/dev/null; do
    s=0; p=0
    for q in $pid $(pgrep -P "$pid" || true); do
      r=$(kib "$q" VmRSS status); ps_=$(kib "$q" Pss smaps_rollup)
      s=$((s + ${r:-0})); p=$((p + ${ps_:-0}))
      [ "$q" != "$pid" ] && [ "${r:-0}" -gt "$peakw" ] && peakw=${r:-0}
    done
    [ "$s" -gt "$peak" ] && peak=$s
    [ "$p" -gt "$peakp" ] && peakp=$p
    sleep 0.05
  done
  echo "| $n | $((peak / 1024)) MiB | $((peakp / 1024)) MiB | $((peakw / 1024)) MiB | $(ls "$out" | wc -l) |"
  rm -rf "$in" "$out"
done
