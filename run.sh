#!/usr/bin/env bash
# Installs what Glyphora needs, builds it in Release and opens it.
# Extra arguments are files and folders to add to the list of the mode shown.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target glyphora_programs
exec "$BUILD_DIR/bin/glyphora" "$@"
