#!/usr/bin/env bash
# Measures the about box's rain tick on a screen-sized window under Xvfb.
# Usage: bench/about_rain.sh [BUILD_DIR] [TICKS]
set -euo pipefail
BUILD=${1:-build}
TICKS=${2:-400}
cmake --build "$BUILD" --target about_rain_bench -j2 | grep -E "error|FAILED" || true
BIN=$(find "$BUILD" -name about_rain_bench -type f -perm -u+x | head -1)
xvfb-run -a -s "-screen 0 1280x800x24" "$BIN" "$TICKS"
