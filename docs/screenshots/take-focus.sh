#!/usr/bin/env bash
# Takes the whole-screen pictures of the focus ring at 1280x800 under a window
# manager (openbox), reached by keys only: the Rasterize list with two rows
# (the list has the focus, its first row selected) and its options (the
# output format has the focus), the empty Vectorize list with the focus, and
# its options with "Advanced" opened by Space.
# Needs openbox, xdotool and ImageMagick (not installed by install-deps.sh).
# usage: docs/screenshots/take-focus.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
work="$(mktemp -d /tmp/glyphora-focus-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/bin" "$work/bin"
mkdir -p "$work/drawings"
cp "$here/resources/art/vector128.svg" "$here/resources/art/raster128.svg" "$work/drawings/"
cat > "$work/shot.sh" <<'INNER'
#!/bin/bash
# $1 output prefix
cd "$(dirname "$0")"
openbox >/dev/null 2>&1 &
sleep 1
printf '\xEF\xBB\xBF[Settings]\r\nLastTab=Rasterize\r\n\r\n' > bin/settings.ini
./bin/glyphora drawings &
P=$!
sleep 3
WID=$(xdotool search --onlyvisible --name "Glyphora" | head -1)
xdotool windowactivate --sync "$WID"
xdotool mousemove 0 0
keys() { for k in "$@"; do xdotool key "$k"; sleep 0.3; done; }
# Rasterize: from the mode button, the page tabs, the four buttons, the
# list; Down selects its first row.
keys Tab Tab Tab Tab Tab Tab Down
sleep 0.5
import -window root "$1-rasterize-list.png"
# "Next", then from the width to the output format.
keys Tab space Tab Tab Tab Tab Tab Tab
sleep 0.5
import -window root "$1-rasterize-options.png"
# On through the page to "Process", then the Vectorize button; its empty list.
for _ in $(seq 17); do keys Tab; done
keys space Tab Tab Tab Tab Tab Tab
sleep 0.5
import -window root "$1-vectorize-list.png"
# Its options (Ctrl+Tab), "Advanced" opened.
keys ctrl+Tab Tab Tab Tab Tab Tab space
sleep 0.8
import -window root "$1-vectorize-options.png"
kill $P
INNER
chmod +x "$work/shot.sh"
LANGUAGE=en xvfb-run -a -s "-screen 0 1280x800x24" "$work/shot.sh" "$work/focus-1280x800"
for f in "$work"/focus-*.png; do
  convert "$f" -strip -colors 128 -define png:compression-level=9 "$here/docs/screenshots/$(basename "$f")"
done
