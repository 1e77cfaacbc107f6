#!/usr/bin/env bash
# The benchmarks' drawings, made once in CORPUS (default bench/corpus/,
# git-ignored) from two Debian packages fetched with apt-get download: 1000
# icons of papirus-icon-theme (64x64/apps, by name) in icons/, and the large
# wallpapers of desktop-base (SVG files over 50 KB, duplicates removed) in large/.
#
#   bench/corpus.sh [CORPUS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
corpus="${1:-$here/corpus}"
[ -d "$corpus/icons" ] && [ -d "$corpus/large" ] && exit 0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dl" && (cd "$work/dl" && apt-get download papirus-icon-theme desktop-base >/dev/null 2>&1)
for d in "$work"/dl/*.deb; do dpkg-deb -x "$d" "$work/x"; done
mkdir -p "$corpus/icons" "$corpus/large"
(cd "$work/x/usr/share/icons/Papirus/64x64/apps" && find . -maxdepth 1 -type f -name '*.svg' | sort | awk 'NR <= 1000' |
  xargs -I{} cp {} "$corpus/icons/")
find "$work/x/usr/share/desktop-base" -type f -name '*.svg' -size +50k -print0 | xargs -0 md5sum | sort |
  awk '!seen[$1]++ {print $2}' | while read -r f; do
    cp "$f" "$corpus/large/$(echo "$f" | sed "s|$work/x/usr/share/desktop-base/||; s|/|_|g")"
  done
rm -rf "$work/dl" "$work/x"
