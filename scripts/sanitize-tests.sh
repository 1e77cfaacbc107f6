#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer + UBSan in a second build
# folder and runs the whole test suite there once. Every report is fatal.
set -euo pipefail
cd "$(dirname "$0")/.."
# JOBS caps the build and test parallelism (a shared machine: JOBS=2).
JOBS=${JOBS:-$(nproc)}
BUILD_DIR=${SANITIZE_BUILD_DIR:-build-asan}
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLYPHORA_SANITIZE=ON \
  >/dev/null
cmake --build "$BUILD_DIR" -j"$JOBS"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$PWD/$BUILD_DIR/xdg-runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Leaks of the libraries below us (fontconfig, GLib's type system) are theirs.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$BUILD_DIR"
ctest --output-on-failure -j"$JOBS" --timeout 900
