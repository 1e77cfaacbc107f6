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
start=$(date +%s)
cmake --build "$BUILD_DIR" -j"$JOBS"
echo "== sanitizer build: $(($(date +%s) - start)) s"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$PWD/$BUILD_DIR/xdg-runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Every report goes to a file of its own, also from the workers and tracers
# that the tests start: a sanitizer abort there would otherwise pass for the
# crash a test may expect. Leaks of the libraries below us are theirs
# (fuzz/lsan.supp says which, and why).
reports="$PWD/$BUILD_DIR/sanitizer-reports"
rm -rf "$reports" && mkdir -p "$reports"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:log_path=$reports/report
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$reports/report
status=0
(cd "$BUILD_DIR" && ctest --output-on-failure -j"$JOBS" --timeout 900) || status=1
for report in "$reports"/*; do
  [ -f "$report" ] || continue
  status=1
  echo "== sanitizer report $report:"
  cat "$report"
done
exit $status
