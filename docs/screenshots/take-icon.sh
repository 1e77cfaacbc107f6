#!/usr/bin/env bash
# Renders the desktop entry's icon as a menu shows it, from a staged install:
# the icon named by the entry's Icon= key, looked up in the installed hicolor
# theme, the scalable one at 128 pixels under the entry's Name and
# GenericName, beside each installed picture size.
# usage: docs/screenshots/take-icon.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
work="$(mktemp -d /tmp/glyphora-icon-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/stage" >/dev/null
entry=$(ls "$work"/stage/share/applications/*.desktop)
key() { sed -n "/^\[Desktop Entry\]/,/^\[/s/^$1=//p" "$entry" | head -1; }
icon=$(key Icon)
hicolor=$work/stage/share/icons/hicolor
font=DejaVu-Sans

# The menu tile: the scalable icon and the entry's names.
rsvg-convert --width 128 --height 128 "$hicolor/scalable/apps/$icon.svg" >"$work/scalable.png"
convert -size 220x220 xc:'#f6f5f4' "$work/scalable.png" -gravity north -geometry +0+16 -composite \
  -font "$font" -fill '#241f31' -pointsize 18 -annotate +0+154 "$(key Name)" \
  -fill '#5e5c64' -pointsize 12 -annotate +0+182 "$(key GenericName)" "$work/tile.png"

# Each installed size at its own size, labelled.
sizes=()
for size in 16 24 32 48 64 128 256; do
  png=$hicolor/${size}x${size}/apps/$icon.png
  width=$((size < 64 ? 80 : size + 24))
  convert "$png" -background '#f6f5f4' -gravity center -extent "${width}x256" \
    -gravity south -splice 0x22 -font "$font" -pointsize 13 -fill '#5e5c64' -annotate +0+2 "${size}x${size}" \
    "$work/size-$size.png"
  sizes+=("$work/size-$size.png")
done
convert "$work/tile.png" -background '#f6f5f4' -gravity center -extent 244x278 "${sizes[@]}" +append \
  -bordercolor '#f6f5f4' -border 12 "$here/docs/screenshots/desktop-icon.png"
echo "docs/screenshots/desktop-icon.png: $(key Name) ($icon)"
