#!/usr/bin/env bash
# The window and runner tests, again and again on a loaded machine:
# stress-ng keeps four processes busy on the processors for the whole run,
# and the tests run ROUNDS times (default 5) as CTest runs them. Every
# failure is reported with its round; the exit status is 1 when any test
# failed in any round. A test that waits a fixed time for something, instead
# of for the thing itself, shows up here.
# Usage: scripts/stress-tests.sh [ROUNDS]   (BUILD_DIR: a built tree, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ROUNDS=${1:-5}
PROGRAMS=(main_window_test window_batch_test preview_test batch_test)

command -v stress-ng >/dev/null || { echo "stress-ng is missing: run scripts/install-deps.sh" >&2; exit 2; }
suites=()
for program in "${PROGRAMS[@]}"; do
  [[ -x $BUILD_DIR/tests/$program ]] || { echo "$BUILD_DIR/tests/$program is missing: build it first" >&2; exit 2; }
  while read -r suite; do suites+=("${suite%.}"); done < <(
    QT_QPA_PLATFORM=offscreen "$BUILD_DIR/tests/$program" --gtest_list_tests | grep -E '^[^ ].*\.$')
done
pattern="^($(IFS='|'; echo "${suites[*]}"))\\."
logs=$BUILD_DIR/stress-logs
rm -rf "$logs" && mkdir -p "$logs"

stress-ng --cpu 4 --timeout 24h --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null || true' EXIT

echo "$(date -u +%FT%TZ) $ROUNDS round(s) of ${#suites[@]} suites under stress-ng --cpu 4 on $(nproc) processor(s)"
failed_total=0
for round in $(seq 1 "$ROUNDS"); do
  log=$logs/round-$round.log
  started=$(date +%s)
  (cd "$BUILD_DIR" && ctest -R "$pattern" -j2 --timeout 600 --output-on-failure) >"$log" 2>&1 || true
  total=$(sed -n 's/.*tests passed, [0-9]* tests failed out of \([0-9]*\).*/\1/p' "$log")
  failures=$(grep -E '^[[:space:]]*[0-9]+ - .* \(' "$log" | sed 's/^[[:space:]]*//' || true)
  count=$(grep -c . <<<"$failures" || true)
  echo "round $round: ${total:-?} tests, $count failed, $(($(date +%s) - started)) s"
  [[ -n $failures ]] && sed "s/^/  round $round: /" <<<"$failures"
  [[ -n $total ]] || { echo "  round $round: ctest did not finish, see $log"; count=$((count + 1)); }
  failed_total=$((failed_total + count))
done
echo "failures in $ROUNDS round(s): $failed_total (logs: $logs)"
[[ $failed_total -eq 0 ]]
