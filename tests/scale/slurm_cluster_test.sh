#!/usr/bin/env bash
# glyphora-slurm on a real one-node Slurm cluster started on this machine:
# 4 shards over real icons of a Debian icon theme write the names and bytes of
# one local run; a shard cancelled while it runs is resubmitted alone by
# running the front again, and the journals add up to the whole list.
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
  job=$(cat "$state/job")
  for _ in $(seq 1200); do
    [[ $(grep -c '"e":"ok"' "$state/shard-1.journal" 2>/dev/null) -ge 20 ]] && break
    sleep 0.05
  done
  scancel "${job}_1"
  for _ in $(seq 600); do
    [[ -z $(squeue -h -j "$job" 2>/dev/null) ]] && break
    sleep 0.2
  done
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
echo "slurm array of 4 shards over $count icons: same names and bytes as one run, also after a cancelled shard"
