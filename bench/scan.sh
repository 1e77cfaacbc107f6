#!/usr/bin/env bash
# Folder scan benchmark: 100,000 SVG files (plus 10,000 others that the type
# test skips) in 100 folders; fills the real window's Rasterize list.
# usage: bench/scan.sh [BUILD_DIR] [FILES]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
files="${2:-100000}"
cmake --build "$build" -j2 --target glyphora_scan_bench >/dev/null
tree="$(mktemp -d /tmp/glyphora-scan-XXXXXX)"
trap 'rm -rf "$tree"' EXIT
per=$((files / 100))
for d in $(seq -w 0 99); do
  mkdir -p "$tree/d$d"
  (cd "$tree/d$d" && seq -f "drawing%06g.svg" 1 "$per" | xargs touch && seq -f "note%05g.txt" 1 $((per / 10)) | xargs touch)
done
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "tree: $files SVG files + $((files / 10)) others in 100 folders"
for run in 1 2; do
  echo "run $run:"
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/glyphora-bench-rt}" \
    "$build/bench/glyphora_scan_bench" "$tree"
done
