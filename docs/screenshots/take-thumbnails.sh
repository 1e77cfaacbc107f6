#!/usr/bin/env bash
# Takes the pictures of "View" -> "Thumbnails": the Rasterize list of real
# SVG icons (Papirus) at 1280x800 with a damaged drawing's broken mark and
# its tooltip, and the Vectorize list of pictures (Adwaita's PNG icons, a
# JPEG, a TIFF) at 800x600 with the "View" menu open.
# Needs openbox, xdotool, ImageMagick and papirus-icon-theme.
# usage: docs/screenshots/take-thumbnails.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
work="$(mktemp -d /tmp/shots-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/bin" "$work/bin"
mkdir -p "$work/Drawings" "$work/Pictures"
for f in ardour6 barotrauma blender bulky ciano cine-encoder firefox gimp inkscape krita thunderbird vlc obs steam \
  telegram; do
  cp -L "/usr/share/icons/Papirus/48x48/apps/$f.svg" "$work/Drawings/"
done
# Fourth in the list.
printf 'this is no drawing' > "$work/Drawings/broken drawing.svg"
for f in mimetypes/application-x-addon mimetypes/application-x-executable devices/audio-headset devices/camera-web \
  devices/computer devices/drive-harddisk devices/drive-multidisk places/folder-pictures; do
  cp "/usr/share/icons/Adwaita/512x512/$f.png" "$work/Pictures/"
done
convert /usr/share/icons/Papirus/64x64/apps/firefox.svg -background '#dde6f0' -flatten -resize 1200x1200 \
  "$work/Pictures/browser-photo.jpg"
convert /usr/share/icons/Adwaita/512x512/devices/camera-web.png -background white -flatten \
  "$work/Pictures/camera-photo.tif"
cat > "$work/shot.sh" <<'INNER'
#!/bin/bash
# $1 output, $2 mode, $3 folder, $4 width, $5 height, $6 what to show
cd "$(dirname "$0")"
openbox >/dev/null 2>&1 &
sleep 1
printf '\xEF\xBB\xBF[Settings]\r\nThumbnails=ON\r\n\r\n' > bin/settings.ini
./bin/glyphora --mode "$2" "$3" &
P=$!
sleep 3
WID=$(xdotool search --onlyvisible --name "Glyphora" | head -1)
xdotool windowmove "$WID" 0 0 windowsize "$WID" "$4" "$5"
sleep 3
if [ "$6" = tooltip ]; then
  # The damaged drawing's row, the fourth: rows of 52 pixels from y = 149.
  xdotool mousemove 300 335 && sleep 0.2 && xdotool mousemove 302 331
else
  xdotool key alt+v
fi
sleep 2
import -window root "$1"
kill $P
INNER
chmod +x "$work/shot.sh"
LANGUAGE=en xvfb-run -a -s "-screen 0 1280x800x24" "$work/shot.sh" "$work/thumbnails-rasterize.png" rasterize \
  "$work/Drawings" 1280 770 tooltip
LANGUAGE=en xvfb-run -a -s "-screen 0 800x600x24" "$work/shot.sh" "$work/thumbnails-vectorize.png" vectorize \
  "$work/Pictures" 800 575 menu
for f in "$work"/thumbnails-*.png; do
  convert "$f" -strip -define png:compression-level=9 "$here/docs/screenshots/$(basename "$f")"
done
