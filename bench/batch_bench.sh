#!/bin/sh
# The batch benchmark: 1000 SVGs through the window's code path and through
# glyphora-cli, alternating, same options (512 x 512 PNG). Run from the
# source tree after a Release build in build/.
#   bench/batch_bench.sh [COUNT] [JOBS] [ROUNDS]
set -e
cd "$(dirname "$0")/.."
mkdir -p bench/out
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
build/bin/batch_bench bench/corpus/batch bench/out/batch "${1:-1000}" "${2:-2}" "${3:-2}"
