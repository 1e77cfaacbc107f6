#!/usr/bin/env bash
# Thumbnail benchmark: the longest event-loop pause while the real window's
# lists of 100,000 rows scroll, with "View" -> "Thumbnails" off and on in the
# same run (see bench/thumbs_bench.cpp).
# usage: bench/thumbs.sh [BUILD_DIR] [ROWS] [SECONDS_PER_MOTION]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
rows="${2:-100000}"
seconds="${3:-3}"
cmake --build "$build" -j2 --target glyphora_thumbs_bench glyphora-cli >/dev/null
# The session's runtime folder, in memory as on a desktop (/run/user/UID).
runtime="$(mktemp -d /dev/shm/glyphora-bench-rt-XXXXXX)"
trap 'rm -rf "$runtime"' EXIT
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), load $(cut -d' ' -f1-3 /proc/loadavg)"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" "$build/bench/glyphora_thumbs_bench" "$rows" "$seconds"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
