#!/usr/bin/env bash
# Takes the README screenshots of a running batch (status text, progress bar,
# "Cancel") and of its result dialog, in both modes, under Xvfb.
# usage: docs/screenshots/take-batch.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
work="$(mktemp -d /tmp/glyphora-shots-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/bin" "$work/bin"
mkdir -p "$work/drawings" "$work/pictures"
# Enough work to watch: every drawing many times over for Rasterize (at a
# large size), a few large pictures for Vectorize, one of which is not a
# picture at all so the result dialog has a failure to report.
for i in $(seq 1 25); do
  for f in "$here"/resources/art/*.svg; do cp "$f" "$work/drawings/$(basename "$f" .svg)-$i.svg"; done
done
for i in $(seq 1 6); do
  for f in raster128 vector128 folder tick_button; do
    rsvg-convert -w 1600 "$here/resources/art/$f.svg" > "$work/pictures/$f-$i.png"
  done
done
echo "not a picture" > "$work/pictures/broken.png"
cat > "$work/shot.sh" <<'INNER'
#!/bin/bash
# $1 mode, $2 folder argument, $3 output prefix, $4 size (Rasterize)
cd "$(dirname "$0")"
printf '\xEF\xBB\xBF[Settings]\r\nLastTab=%s\r\nWidthPixels=%s\r\nHeightPixels=%s\r\n\r\n' "$1" "$4" "$4" > bin/settings.ini
./bin/glyphora "$2" &
P=$!
sleep 2.5
WID=$(xdotool search --name " - Glyphora" | head -1)
eval "$(xdotool getwindowgeometry --shell "$WID")"
xdotool mousemove $((X + WIDTH - 80)) $((Y + HEIGHT - 42)) click 1   # "Next"
sleep 0.8
xdotool mousemove $((X + WIDTH - 80)) $((Y + HEIGHT - 42)) click 1   # "Process"
sleep "$5"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$3-running.png"
for i in $(seq 1 600); do
  xdotool search --name "^Result$" >/dev/null 2>&1 && break
  sleep 0.2
done
sleep 0.5
# The dialog is centred on the screen: take the box around it and the window.
RID=$(xdotool search --name "^Result$" | head -1)
MX=$X; MY=$Y; MW=$WIDTH; MH=$HEIGHT
eval "$(xdotool getwindowgeometry --shell "$RID")"
L=$(( X < MX ? X : MX )); T=$(( Y < MY ? Y : MY ))
R=$(( X + WIDTH > MX + MW ? X + WIDTH : MX + MW )); B=$(( Y + HEIGHT > MY + MH ? Y + HEIGHT : MY + MH ))
import -window root -crop "$((R - L))x$((B - T))+${L}+${T}" +repage "$3-result.png"
kill $P
INNER
chmod +x "$work/shot.sh"
xvfb-run -a -s "-screen 0 1280x800x24" "$work/shot.sh" Rasterize "$work/drawings" "$work/rasterize" 2000 1.5
xvfb-run -a -s "-screen 0 1280x800x24" "$work/shot.sh" Vectorize "$work/pictures" "$work/vectorize" 512 1.5
for f in rasterize-running rasterize-result vectorize-running vectorize-result; do
  convert "$work/$f.png" -strip -colors 128 -define png:compression-level=9 "$here/docs/screenshots/$f.png"
done
