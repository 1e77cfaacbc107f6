#!/usr/bin/env bash
# Screenshots of the update popup, the feedback dialog and the about box
# under Xvfb, into docs/screenshots/. Usage: scripts/screenshots-online.sh [BUILD_DIR]
set -euo pipefail
BUILD=${1:-build}
OUT=docs/screenshots
mkdir -p "$OUT"
cmake --build "$BUILD" --target online_preview -j2 | grep -E "error|FAILED" || true
BIN=$(find "$BUILD" -name online_preview -type f -perm -u+x | head -1)
shot() {  # mode, wait seconds, crop geometry, file
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c "
    '$BIN' $1 8 & pid=\$!
    sleep $2
    import -window root -crop $3 +repage '$OUT/$4'
    wait \$pid" || true
}
shot popup 2 340x88+940+0 update-popup.png
shot feedback 2 580x400+350+190 feedback-dialog.png
shot about 3 500x430+390+180 about-box.png
shot about-egg 4 500x430+390+180 about-box-hidden-picture.png
ls -l "$OUT"
