#!/usr/bin/env bash
# Takes the whole-screen pictures of the Vectorize options with the Advanced
# section open (preset Poster, colours changed to 12) under a window manager
# (openbox), at 1280x800 and at 800x600. Prints the window's geometry on the
# options page, which must lie within the screen.
# Needs openbox, xdotool, x11-utils and ImageMagick (not installed by install-deps.sh).
# usage: docs/screenshots/take-advanced.sh [BUILD_DIR] [LANGUAGE]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
language="${2:-en}"
work="$(mktemp -d /tmp/glyphora-advanced-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/bin" "$work/bin"
rsvg-convert -w 256 "$here/resources/art/vector128.svg" > "$work/logo.png"
cat > "$work/shot.sh" <<'INNER'
#!/bin/bash
# $1 output file
cd "$(dirname "$0")"
openbox >/dev/null 2>&1 &
sleep 1
printf '\xEF\xBB\xBF[Settings]\r\nLastTab=Vectorize\r\nTracePreset=3\r\nTracerColors=12\r\nTracerAdvanced=ON\r\n\r\n' \
  > bin/settings.ini
./bin/glyphora logo.png &
P=$!
sleep 3
WID=$(xdotool search --onlyvisible --name "Glyphora" | head -1)
# The client area's own corner (the frame's offsets vary by window manager).
X=$(xwininfo -id "$WID" | awk '/Absolute upper-left X/ {print $4}')
Y=$(xwininfo -id "$WID" | awk '/Absolute upper-left Y/ {print $4}')
W=$(xwininfo -id "$WID" | awk '/Width/ {print $2}')
H=$(xwininfo -id "$WID" | awk '/Height/ {print $2}')
xdotool mousemove $((X + W - 80)) $((Y + H - 42)) click 1   # "Next"
sleep 1
echo "$1: $(xwininfo -id "$WID" | awk '/Absolute upper-left|Width|Height/ {printf "%s ", $NF}')"
xdotool mousemove 0 0
import -window root "$1"
kill $P
INNER
chmod +x "$work/shot.sh"
suffix=""
[ "$language" = en ] || suffix="-$language"
for screen in 1280x800 800x600; do
  LANGUAGE="$language" xvfb-run -a -s "-screen 0 ${screen}x24" "$work/shot.sh" \
    "$work/window-$screen-vectorize-advanced$suffix.png"
done
for f in "$work"/window-*-advanced*.png; do
  convert "$f" -strip -colors 128 -define png:compression-level=9 "$here/docs/screenshots/$(basename "$f")"
done
