#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer + UBSan) and runs each
# for SECONDS (default 120) on a copy of its seed corpus under fuzz/corpus/.
# Any sanitizer report, crash, leak, time-out or use of more than 2 GB fails.
#   scripts/fuzz.sh            # the CI run: two minutes a harness
#   scripts/fuzz.sh 3600       # an hour a harness
set -euo pipefail
cd "$(dirname "$0")/.."
# JOBS caps the build and test parallelism (a shared machine: JOBS=2).
JOBS=${JOBS:-$(nproc)}
SECONDS_EACH=${1:-120}
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLYPHORA_FUZZ=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$JOBS" --target decoders_fuzzer svg_fuzzer
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for harness in decoders svg; do
  work="$BUILD_DIR/fuzz/corpus-$harness"
  mkdir -p "$work"
  echo "== ${harness}_fuzzer: $SECONDS_EACH s"
  if ! "$BUILD_DIR/fuzz/${harness}_fuzzer" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -timeout=30 -print_final_stats=1 -artifact_prefix="$BUILD_DIR/fuzz/${harness}-" "$work" "fuzz/corpus/$harness" \
    2>"$BUILD_DIR/fuzz/$harness.log"; then
    status=1
    tail -n 60 "$BUILD_DIR/fuzz/$harness.log"
  fi
  grep -E "DONE +cov|^Done [0-9]+ runs|stat::peak_rss_mb" \
    "$BUILD_DIR/fuzz/$harness.log" || true
done
exit $status
