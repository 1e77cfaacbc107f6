#!/usr/bin/env bash
# Takes the whole-screen pictures of the window under a window manager
# (openbox): both modes at 1280x800, at 800x600, at scale factor 2 on
# 1280x800, and the German window. Prints the window's geometry before and
# after a mode switch there and back, which must not differ.
# Needs openbox, xdotool and ImageMagick (not installed by install-deps.sh).
# usage: docs/screenshots/take-window.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
work="$(mktemp -d /tmp/glyphora-window-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/bin" "$work/bin"
mkdir -p "$work/drawings"
cp "$here"/resources/art/*.svg "$work/drawings/"
cat > "$work/shot.sh" <<'INNER'
#!/bin/bash
# $1 output prefix, $2 scale factor; the environment carries the language.
cd "$(dirname "$0")"
openbox >/dev/null 2>&1 &
sleep 1
printf '\xEF\xBB\xBF[Settings]\r\nLastTab=Rasterize\r\n\r\n' > bin/settings.ini
QT_SCALE_FACTOR="$2" ./bin/glyphora drawings &
P=$!
sleep 3
WID=$(xdotool search --onlyvisible --name "Glyphora" | head -1)
geometry() { xdotool getwindowgeometry "$WID" | tr '\n' ' '; echo; }
echo "$1 start:      $(geometry)"
import -window root "$1-rasterize.png"
eval "$(xdotool getwindowgeometry --shell "$WID")"
S="$2"
# The mode buttons: 80 x 110 each at the top of the 86-pixel left panel.
xdotool mousemove $((X + 43 * S)) $((Y + 85 * S)) click 1
sleep 1
echo "$1 vectorize:  $(geometry)"
import -window root "$1-vectorize.png"
xdotool mousemove $((X + 43 * S)) $((Y + 197 * S)) click 1
sleep 1
echo "$1 rasterize:  $(geometry)"
kill $P
INNER
chmod +x "$work/shot.sh"
LANGUAGE=en xvfb-run -a -s "-screen 0 1280x800x24" "$work/shot.sh" "$work/window-1280x800" 1
LANGUAGE=en xvfb-run -a -s "-screen 0 800x600x24" "$work/shot.sh" "$work/window-800x600" 1
LANGUAGE=en xvfb-run -a -s "-screen 0 1280x800x24" "$work/shot.sh" "$work/window-scale2" 2
LANGUAGE=de xvfb-run -a -s "-screen 0 1280x800x24" "$work/shot.sh" "$work/window-german" 1
for f in "$work"/window-*.png; do
  convert "$f" -strip -colors 128 -define png:compression-level=9 "$here/docs/screenshots/$(basename "$f")"
done
