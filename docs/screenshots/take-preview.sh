#!/usr/bin/env bash
# Takes the whole-screen pictures of the two previews under a window manager
# (openbox): the Rasterize and Vectorize options pages with their previews,
# at 1280x800 (the preview beside the options) and at 800x600 (below them).
# Needs openbox, xdotool and ImageMagick (not installed by install-deps.sh).
# usage: docs/screenshots/take-preview.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
work="$(mktemp -d /tmp/glyphora-preview-shots-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/bin" "$work/bin"
mkdir -p "$work/drawings" "$work/pictures"
cp "$here"/resources/about/cat.svg "$here"/resources/art/*.svg "$work/drawings/"
rsvg-convert -w 600 -o "$work/pictures/logo.png" "$here/resources/about/logo.svg"
rsvg-convert -w 256 -h 256 -o "$work/pictures/raster128.png" "$here/resources/art/raster128.svg"
cat > "$work/shot.sh" <<'INNER'
#!/bin/bash
# $1 output prefix
cd "$(dirname "$0")"
openbox >/dev/null 2>&1 &
sleep 1
shoot() {  # MODE EXTRA-SETTING FILE...: the mode's options page, its preview made
  local mode=$1 extra=$2
  shift 2
  printf '\xEF\xBB\xBF[Settings]\r\nLastTab=%s\r\n%s\r\n' "$mode" "$extra" > bin/settings.ini
  ./bin/glyphora "$@" &
  local p=$!
  sleep 3
  local wid
  wid=$(xdotool search --onlyvisible --name "Glyphora" | head -1)
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove $((X + 223)) $((Y + 43)) click 1  # the "Options" tab
  sleep 8
  import -window root "$OUT-$(echo "$mode" | tr 'A-Z' 'a-z').png"
  kill $p
  wait $p || true
}
OUT="$1"
shoot Rasterize "" drawings/cat.svg drawings
shoot Vectorize "TracePreset=3" pictures/logo.png pictures/raster128.png
INNER
chmod +x "$work/shot.sh"
LANGUAGE=en xvfb-run -a -s "-screen 0 1280x800x24" "$work/shot.sh" "$work/preview-1280x800"
LANGUAGE=en xvfb-run -a -s "-screen 0 800x600x24" "$work/shot.sh" "$work/preview-800x600"
for f in "$work"/preview-*.png; do
  convert "$f" -strip -colors 256 -define png:compression-level=9 "$here/docs/screenshots/$(basename "$f")"
done
