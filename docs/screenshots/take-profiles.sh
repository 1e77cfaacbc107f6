#!/usr/bin/env bash
# Takes the options pages with their profile choosers under a window manager
# (openbox) at 1280x800 and 800x600 (take-profiles.py: a saved Vectorize
# profile chosen; the Rasterize page with a built-in asset set chosen) and
# checks their names and Tab order on the accessibility bus.
# Needs Xvfb, openbox, xdotool, ImageMagick and pyatspi.
# usage: docs/screenshots/take-profiles.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
out="$(cd "${2:-$here/docs/screenshots}" && pwd)"
work="$(mktemp -d /tmp/glyphora-profiles-XXXXXX)"
# The accessibility bus outlives the session that started it: each process
# whose command line names this run's folder is ended, by its id.
cleanup() {
  for pid in $(pgrep -f -- "$work/" || true); do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$build/bin" "$work/bin"
mkdir -p "$work/bin/profiles" "$work/drawings"
cp "$here"/resources/art/add.svg "$here"/resources/art/folder.svg "$work/drawings/"
convert -size 64x64 xc:'#a37' "$work/drawings/badge.png"
crlf() { printf '\xEF\xBB\xBF'; sed 's/$/\r/'; }
crlf > "$work/bin/profiles/Logos on white.ini" <<'INI'
[Profile]
Name=Logos on white
Page=Vectorize

[Settings]
TracePreset=3
TraceClustering=2
TraceHierarchy=2
TraceMode=3
TracerColors=6
VectorNamePattern={name}.{ext}
VectorExistingFiles=skip
INI
crlf > "$work/bin/profiles/Web icons.ini" <<'INI'
[Profile]
Name=Web icons
Page=Rasterize

[Settings]
Default=Pixels
WidthPixels=128
HeightPixels=128
OutputFormat=WEBP
INI
mkdir -m 700 "$work/runtime"
status=0
for geo in 1280x800 800x600; do
  XDG_RUNTIME_DIR="$work/runtime" HOME="$work" xvfb-run -a -s "-screen 0 ${geo}x24 -noreset" \
    bash -c "openbox >/dev/null 2>&1 & dbus-run-session -- /usr/bin/python3 '$here/docs/screenshots/take-profiles.py' '$work/bin/glyphora' '$out' '$geo'" ||
    status=1
done
ls -l "$out"/vectorize-options-profiles-*.png "$out"/rasterize-options-asset-set-*.png
exit $status
