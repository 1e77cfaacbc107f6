#!/usr/bin/env bash
# glyphora-slurm on a real one-node Slurm cluster started on this machine:
# 4 shards over real icons of a Debian icon theme write the names and bytes of
# one local run; a shard cancelled while it runs is resubmitted alone by
# running the front again, and the journals add up to the whole list. The
# front run twice while an array is queued, workers killed with SIGKILL and a
# shard failing twice under --retries end in the tree of one run too.
#
# Starting daemons as root is only done on a throwaway CI machine (CI=true)
# or when asked (GLYPHORA_SLURM_TEST=1); otherwise the test is skipped.
set -euo pipefail
source "$SOURCE_DIR/tests/install/lib.sh"

if [[ $(id -u) != 0 || (${CI:-} != true && ${GLYPHORA_SLURM_TEST:-} != 1) ]]; then
  echo "SKIPPED: starts a Slurm cluster as root; runs on CI (CI=true, root) or with GLYPHORA_SLURM_TEST=1 as root"
  exit 77
fi
for tool in sbatch squeue scancel slurmctld slurmd munged; do
  command -v "$tool" >/dev/null || [[ -x /usr/sbin/$tool ]] || fail "$tool missing: run scripts/install-deps.sh"
done

make_work_dir
work=$WORK
cli=$BUILD_DIR/bin/glyphora-cli
front=$SOURCE_DIR/scripts/glyphora-slurm
export GLYPHORA_CLI=$cli

cluster=$work/cluster
trap "'$SOURCE_DIR/scripts/slurm-local-cluster.sh' stop '$cluster'; rm -rf '$work'" EXIT
eval "$("$SOURCE_DIR/scripts/slurm-local-cluster.sh" start "$cluster")"

# Icons spread over the theme's sizes and contexts, so that many share a base
# name and one run numbers them " (2)", " (3)"...
find /usr/share/icons/Papirus /usr/share/icons/Adwaita -type f -name '*.svg' 2>/dev/null | LC_ALL=C sort |
  awk 'NR % 25 == 0 && ++n <= 1500' >"$work/list.txt"
count=$(wc -l <"$work/list.txt")
((count >= 1000)) || fail "only $count SVG icons found: papirus-icon-theme is missing"
options=(rasterize --size 32x32 --size 16x16)

"$cli" "${options[@]}" --jobs 2 --files-from "$work/list.txt" --dest "$work/local" >/dev/null 2>"$work/local.err" ||
  fail "local run: $(tail -3 "$work/local.err")"
outputs=$(find "$work/local" -type f | wc -l)
numbered=$(find "$work/local" -type f -name '* (*).png' | wc -l)
((outputs == 2 * count && numbered > count / 2)) || fail "local run: $outputs outputs, $numbered numbered"

# Until no shard of the state folder is queued or running.
wait_for_shards() {
  for _ in $(seq 600); do
    "$front" --status --state "$1" >"$work/status.txt" || true
    grep -qE ': (queued|running)' "$work/status.txt" || return 0
    sleep 0.2
  done
  fail "the shards of $1 did not end"
}

# The same tree, the same bytes (the front's state folder aside).
same_as_local() {
  diff -r -x .glyphora-slurm "$work/local" "$1" >"$work/diff.txt" || fail "$1 differs from one run: $(head -5 "$work/diff.txt")"
}

# 1. Four shards, two CPUs each task would not fit: one CPU each.
"$front" --list "$work/list.txt" --dest "$work/array" --shards 4 --cpus 1 --wait -- "${options[@]}" >"$work/array.out" ||
  fail "array: $(cat "$work/array.out")"
same_as_local "$work/array"
grep -q "^$count input(s) done, $((2 * count)) output(s) written, 0 failed, 0 unfinished$" "$work/array.out" ||
  fail "array report: $(cat "$work/array.out")"

# 2. Shard 1 cancelled while it runs, then the front again. A shard takes
# about a second here, so it can end before the cancel reaches it: that
# attempt proves nothing, and another one starts in a new destination.
for attempt in 1 2 3; do
  fault=$work/fault$attempt
  "$front" --list "$work/list.txt" --dest "$fault" --shards 4 --cpus 1 -- "${options[@]}" >"$work/fault.out"
  state=$fault/.glyphora-slurm
  # Shards 1 to 3 are the first array (the cluster's MaxArraySize is 4).
  job=$(awk 'NR == 1 { print $1 }' "$state/jobs")
  for _ in $(seq 1200); do
    [[ $(grep -c '"e":"ok"' "$state/shard-1.journal" 2>/dev/null) -ge 20 ]] && break
    sleep 0.05
  done
  scancel "${job}_1"
  wait_for_shards "$state"

  [[ -f $state/shard-1.complete ]] || break
  ! grep -q 'interrupted' "$state/shard-1.log" || fail "a cancelled shard counts as complete: $(cat "$state/shard-1.log")"
  ((attempt < 3)) || fail "shard 1 ended before the cancel three times"
  echo "shard 1 ended before the cancel reached it; again in a new destination"
done
[[ -f $state/shard-2.complete && -f $state/shard-3.complete && -f $state/shard-4.complete ]] ||
  fail "the other shards did not complete: $(ls "$state")"
"$front" --list "$work/list.txt" --dest "$fault" --shards 4 --cpus 1 --wait -- "${options[@]}" >"$work/again.out" ||
  fail "resubmission: $(cat "$work/again.out")"
grep -q '^glyphora-slurm: submitting shard(s) 1 of 4$' "$work/again.out" || fail "resubmitted: $(cat "$work/again.out")"
grep -q 'already done by the journal' "$state/shard-1.log" || fail "the resubmitted shard started over: $(cat "$state/shard-1.log")"
same_as_local "$fault"
grep -q "^$count input(s) done, $((2 * count)) output(s) written, 0 failed, 0 unfinished$" "$work/again.out" ||
  fail "report after the fault: $(cat "$work/again.out")"
# 3. Nothing left: the front says so and submits nothing.
"$front" --list "$work/list.txt" --dest "$fault" --shards 4 -- "${options[@]}" | grep -q 'all 4 shard(s) are complete' ||
  fail "a complete batch was submitted again"
"$front" --status --dest "$fault" >"$work/status.txt" || fail "status of a complete batch: $(cat "$work/status.txt")"
[[ $(tail -1 "$work/status.txt") == "glyphora-slurm: 4 shard(s): 4 done" ]] ||
  fail "status of a complete batch: $(cat "$work/status.txt")"

# 4. The front run again while the first array is queued: one task is
# cancelled and submitted again, then the front runs once more at once. No
# shard may be submitted while a copy of it is queued or running.
export GLYPHORA_SLURM_POLL=1
twice=$work/twice
state=$twice/.glyphora-slurm
"$front" --list "$work/list.txt" --dest "$twice" --shards 6 --cpus 1 -- "${options[@]}" >"$work/twice.out"
job=$(awk 'NR == 1 { print $1 }' "$state/jobs")
(($(wc -l <"$state/jobs") == 2)) || fail "6 shards in $(wc -l <"$state/jobs") array(s) with MaxArraySize 4"
scancel "${job}_1"
for _ in $(seq 600); do
  [[ -z $(squeue -h -r -j "$job" -o %i 2>/dev/null | grep -x "${job}_1") ]] && break
  sleep 0.1
done
"$front" --list "$work/list.txt" --dest "$twice" --shards 6 --cpus 1 -- "${options[@]}" >>"$work/twice.out"
"$front" --list "$work/list.txt" --dest "$twice" --shards 6 --cpus 1 -- "${options[@]}" >>"$work/twice.out"
# Every submission is recorded: the first two arrays and at most one
# resubmission of shard 1, whatever had ended by then.
(($(wc -l <"$state/jobs") <= 3)) || fail "shards submitted twice: $(cat "$work/twice.out")"
"$front" --list "$work/list.txt" --dest "$twice" --shards 6 --cpus 1 --wait -- "${options[@]}" >>"$work/twice.out" ||
  fail "twice: $(cat "$work/twice.out")"
same_as_local "$twice"
grep -q "^$count input(s) done, $((2 * count)) output(s) written, 0 failed, 0 unfinished$" "$work/twice.out" ||
  fail "report after the front ran twice: $(cat "$work/twice.out")"

# 5. Workers killed with SIGKILL (as the out-of-memory killer does) in the
# middle of a shard: their drawings run again whole.
killed=$work/killed
state=$killed/.glyphora-slurm
"$front" --list "$work/list.txt" --dest "$killed" --shards 2 --cpus 2 -- "${options[@]}" >"$work/killed.out"
victims=""
for _ in $(seq 1200); do
  if [[ $(grep -c '"e":"ok"' "$state/shard-1.journal" 2>/dev/null) -ge 20 ]]; then
    main=$(pgrep -o -f -- "--journal $state/shard-1.journal" || true)
    victims=$(pgrep -P "${main:-0}" || true)
    [[ -n $victims ]] && break
  fi
  sleep 0.05
done
[[ -n $victims ]] || fail "no worker of shard 1 found to kill"
kill -9 $victims
"$front" --list "$work/list.txt" --dest "$killed" --shards 2 --cpus 2 --wait -- "${options[@]}" >>"$work/killed.out" ||
  fail "killed worker: $(cat "$work/killed.out")"
same_as_local "$killed"
grep -q "^$count input(s) done, $((2 * count)) output(s) written, 0 failed, 0 unfinished$" "$work/killed.out" ||
  fail "report after a killed worker: $(cat "$work/killed.out")"

# 6. A shard failing twice, then succeeding under --retries 2: one drawing of
# the list is missing for the first two tries of its shard.
late_list=$work/late-list.txt
mkdir -p "$work/late"
cp "$(head -1 "$work/list.txt")" "$work/late/late-drawing.svg"
{ cat "$work/list.txt"; echo "$work/late/late-drawing.svg"; } >"$late_list"
"$cli" "${options[@]}" --jobs 2 --files-from "$late_list" --dest "$work/late-local" >/dev/null 2>&1 ||
  fail "local run with the late drawing"
mv "$work/late/late-drawing.svg" "$work/late-drawing.svg"
{
  echo '#!/usr/bin/env bash'
  echo '# The task whose shard list has the late drawing: it appears on the third try.'
  printf 'work=%q cli=%q\n' "$work" "$cli"
  echo 'for ((i = 1; i < $#; i++)); do'
  echo '  list=${!i} next=$((i + 1))'
  echo '  [[ $list == --files-from ]] || continue'
  echo '  list=${!next}'
  echo '  [[ $list == */shard-*.list ]] && grep -q late-drawing "$list" || continue'
  echo '  echo try >>"$work/late-tries"'
  echo '  (($(wc -l <"$work/late-tries") == 3)) && cp "$work/late-drawing.svg" "$work/late/late-drawing.svg"'
  echo 'done'
  echo 'exec "$cli" "$@"'
} >"$work/flaky-cli"
chmod +x "$work/flaky-cli"
retried=$work/retried
GLYPHORA_CLI=$work/flaky-cli "$front" --list "$late_list" --dest "$retried" --shards 3 --cpus 1 --retries 2 --wait \
  -- "${options[@]}" >"$work/retried.out" 2>&1 || fail "retries: $(cat "$work/retried.out")"
[[ $(wc -l <"$work/late-tries") == 3 ]] || fail "the late drawing's shard ran $(wc -l <"$work/late-tries") times"
diff -r -x .glyphora-slurm "$work/late-local" "$retried" >"$work/diff.txt" ||
  fail "retried shards differ from one run: $(head -5 "$work/diff.txt")"
grep -q "^$((count + 1)) input(s) done, $((2 * count + 2)) output(s) written, 0 failed, 0 unfinished$" \
  "$work/retried.out" || fail "report after the retries: $(cat "$work/retried.out")"
echo "slurm arrays over $count icons: same names and bytes as one run, also after a cancelled shard," \
  "the front run twice, a worker killed and a shard failing twice"
