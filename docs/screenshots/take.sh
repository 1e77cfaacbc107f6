#!/usr/bin/env bash
# Takes the README screenshots of both modes' two pages under Xvfb.
# usage: docs/screenshots/take.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
work="$(mktemp -d /tmp/glyphora-shots-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/bin" "$work/bin"
mkdir -p "$work/drawings" "$work/pictures"
cp "$here"/resources/art/*.svg "$work/drawings/"
for f in raster128 vector128 folder tick_button help; do
  rsvg-convert -w 256 "$here/resources/art/$f.svg" > "$work/pictures/$f.png"
done
cat > "$work/shot.sh" <<'INNER'
#!/bin/bash
# $1 mode, $2 folder argument, $3 output prefix
cd "$(dirname "$0")"
printf '\xEF\xBB\xBF[Settings]\r\nLastTab=%s\r\n\r\n' "$1" > bin/settings.ini
./bin/glyphora "$2" &
P=$!
sleep 2.5
WID=$(xdotool search --name " - Glyphora" | head -1)
eval "$(xdotool getwindowgeometry --shell "$WID")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$3-list.png"
xdotool mousemove $((X + WIDTH - 80)) $((Y + HEIGHT - 42)) click 1   # "Next"
sleep 3  # the preview is made
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$3-options.png"
kill $P
INNER
chmod +x "$work/shot.sh"
xvfb-run -a -s "-screen 0 1280x800x24" "$work/shot.sh" Vectorize "$work/pictures" "$work/vectorize"
xvfb-run -a -s "-screen 0 1280x800x24" "$work/shot.sh" Rasterize "$work/drawings" "$work/rasterize"
for f in vectorize-list vectorize-options rasterize-list rasterize-options; do
  convert "$work/$f.png" -strip -colors 128 -define png:compression-level=9 "$here/docs/screenshots/$f.png"
done
