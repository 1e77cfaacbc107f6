#!/usr/bin/env bash
# Takes the whole-screen pictures of the Rasterize options page with the
# profile chooser and the size modes (DPI chosen, a saved profile listed) at
# 1280x800 and 800x600, under a window manager (openbox).
# Needs openbox, xdotool and ImageMagick (not installed by install-deps.sh).
# usage: docs/screenshots/take-profiles.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
work="$(mktemp -d /tmp/glyphora-profiles-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/bin" "$work/bin"
mkdir -p "$work/drawings"
cp "$here"/resources/art/*.svg "$work/drawings/"
cat > "$work/shot.sh" <<'INNER'
#!/bin/bash
# $1 output file.
cd "$(dirname "$0")"
openbox >/dev/null 2>&1 &
sleep 1
printf '\xEF\xBB\xBF[Settings]\r\nLastTab=Rasterize\r\nFitMode=dpi\r\nDpi=300\r\nTrim=ON\r\n\r\n' > bin/settings.ini
mkdir -p bin/profiles
printf '\xEF\xBB\xBF[Profile]\r\nName=Print 300 DPI\r\nPage=Rasterize\r\n\r\n[Settings]\r\nFitMode=dpi\r\nDpi=300\r\n\r\n' \
  > "bin/profiles/Print 300 DPI.ini"
./bin/glyphora --mode rasterize drawings &
P=$!
sleep 3
WID=$(xdotool search --onlyvisible --name "Glyphora" | head -1)
eval "$(xdotool getwindowgeometry --shell "$WID")"
# "Next" at the right end of the list page's bar, above the status bar.
xdotool mousemove $((X + WIDTH - 70)) $((Y + HEIGHT - 42)) click 1
sleep 2
import -window root "$1"
kill $P
INNER
chmod +x "$work/shot.sh"
LANGUAGE=en xvfb-run -a -s "-screen 0 1280x800x24" "$work/shot.sh" "$work/profiles-1280x800-rasterize-options.png"
LANGUAGE=en xvfb-run -a -s "-screen 0 800x600x24" "$work/shot.sh" "$work/profiles-800x600-rasterize-options.png"
for f in "$work"/profiles-*.png; do
  convert "$f" -strip -colors 128 -define png:compression-level=9 "$here/docs/screenshots/$(basename "$f")"
done
