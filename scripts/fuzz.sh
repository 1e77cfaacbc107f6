#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer + UBSan) and runs each
# for SECONDS (default 120) on a copy of its seed corpus under fuzz/corpus/:
# the tracer's decoders, SVG rendering, the journal reader, the --files-from
# list reader and name patterns with shards. HARNESSES="journal list" runs some.
# Any sanitizer report, crash, leak, time-out or use of more than 2 GB fails.
#   scripts/fuzz.sh            # the CI run: two minutes a harness (10 min in all)
#   scripts/fuzz.sh 3600       # an hour a harness
# Each harness ends with one line of figures: runs, coverage, peak memory, time.
set -euo pipefail
cd "$(dirname "$0")/.."
# JOBS caps the build and test parallelism (a shared machine: JOBS=2).
JOBS=${JOBS:-$(nproc)}
SECONDS_EACH=${1:-120}
HARNESSES=${HARNESSES:-decoders svg journal list name_pattern}
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLYPHORA_FUZZ=ON \
  -DBUILD_TESTING=OFF >/dev/null
start=$(date +%s)
targets=()
for harness in $HARNESSES; do targets+=("${harness}_fuzzer"); done
cmake --build "$BUILD_DIR" -j"$JOBS" --target "${targets[@]}"
echo "== fuzzer build: $(($(date +%s) - start)) s"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for harness in $HARNESSES; do
  out="$BUILD_DIR/fuzz"
  work="$out/corpus-$harness"
  log="$out/$harness.log"
  mkdir -p "$work"
  # Findings of an earlier run would be taken for this run's.
  rm -f "$out/$harness"-{crash,leak,oom,timeout,slow-unit}-*
  echo "== ${harness}_fuzzer: $SECONDS_EACH s"
  ok=1
  "$out/${harness}_fuzzer" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -timeout=30 -print_final_stats=1 -artifact_prefix="$out/${harness}-" "$work" "fuzz/corpus/$harness" \
    2>"$log" || ok=0
  # The last status line (DONE on a clean end) holds the coverage figures.
  last=$(grep -E '^#[0-9]+[[:space:]]' "$log" | tail -n 1 || true)
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log")
  [ -n "$runs" ] || runs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")
  field() { sed -nE "s|.* $1: ([^ ]+).*|\1|p" <<<"$last"; }
  peak=$(sed -nE 's/^stat::peak_rss_mb: *([0-9]+).*/\1/p' "$log")
  secs=$(sed -nE 's/^Done [0-9]+ runs in ([0-9]+) second.*/\1/p' "$log")
  cov=$(field cov) ft=$(field ft) corp=$(field corp) rate=$(field exec/s)
  echo "${harness}_fuzzer: runs ${runs:-?}, coverage ${cov:-?} edges (${ft:-?} features), corpus ${corp:-?}," \
    "${rate:-?} runs/s, peak RSS ${peak:-?} MB, ${secs:-?} s"
  if [ "$ok" = 0 ]; then
    status=1
    echo "${harness}_fuzzer FAILED; the end of its log ($log):"
    tail -n 60 "$log"
    for f in "$out/$harness"-{crash,leak,oom,timeout}-*; do
      [ -f "$f" ] || continue
      echo "Reproduce: $out/${harness}_fuzzer $f   (the input, base64:)"
      head -c 65536 "$f" | base64
    done
  fi
done
exit $status
