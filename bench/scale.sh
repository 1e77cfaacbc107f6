#!/usr/bin/env bash
# Batches past one machine, measured on this one: files per second of 1, 2
# and 4 shards running at once (the CPUs split between them), with and
# without --keep-tree; the cost of --journal against the same run without it
# (alternated, ROUNDS each); and the peak memory of a task reading a list of
# a million paths of which its shard keeps a thousandth. Run from the source
# tree after a Release build in build/. Icons: papirus-icon-theme.
#   bench/scale.sh [COUNT] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1500}
rounds=${2:-5}
cli=$PWD/build/bin/glyphora-cli
cpus=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/glyphora-scale-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
find /usr/share/icons/Papirus -type f -name '*.svg' | LC_ALL=C sort | awk -v n="$count" 'NR % 20 == 0 && ++k <= n' >"$work/list"
count=$(wc -l <"$work/list")
options=(rasterize --size 32x32)

now() { date +%s.%N; }
rate() { echo "scale=1; $count / ($2 - $1)" | bc; }

# N shards at once into one destination.
shards() {
  local n=$1 dest=$2
  shift 2
  local jobs=$((cpus / n > 0 ? cpus / n : 1)) pids=() k
  for ((k = 1; k <= n; k++)); do
    "$cli" "${options[@]}" --jobs "$jobs" --shard "$k/$n" --files-from "$work/list" --dest "$dest" "$@" \
      >/dev/null 2>>"$work/err" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
}

echo "$count icons, $cpus CPUs, ${options[*]}"
echo "| shards | jobs each | --keep-tree | seconds | files/s |"
echo "|---|---|---|---|---|"
for tree in no yes; do
  for n in 1 2 4; do
    extra=()
    [[ $tree == yes ]] && extra=(--keep-tree /usr/share/icons)
    rm -rf "$work/out"
    t0=$(now)
    shards "$n" "$work/out" "${extra[@]}"
    t1=$(now)
    printf '| %s | %s | %s | %.2f | %s |\n' "$n" "$((cpus / n > 0 ? cpus / n : 1))" "$tree" "$(echo "$t1 - $t0" | bc)" "$(rate "$t0" "$t1")"
  done
done

echo
echo "| round | without journal s | with journal s | overhead |"
echo "|---|---|---|---|"
for ((r = 1; r <= rounds; r++)); do
  rm -rf "$work/out" "$work/j"
  t0=$(now); shards 1 "$work/out"; t1=$(now)
  rm -rf "$work/out"
  t2=$(now); shards 1 "$work/out" --journal "$work/j"; t3=$(now)
  a=$(echo "$t1 - $t0" | bc); b=$(echo "$t3 - $t2" | bc)
  printf '| %d | %.2f | %.2f | %+.1f %% |\n' "$r" "$a" "$b" "$(echo "scale=4; ($b - $a) * 100 / $a" | bc)"
done

# Memory: a million-line list, the shard keeps 1 in 1000 (the peer: the
# same inputs listed alone). The paths name no files: each input fails at
# once in its worker, so only reading and holding the list is measured.
python3 -c '
import sys
w = sys.argv[1]
with open(w + "/million", "w") as f:
    for i in range(1000000):
        f.write(f"{w}/in/folder{i % 1000:03d}/drawing-with-a-longish-name-{i:07d}.svg\n")
' "$work"
"$cli" rasterize --files-from "$work/million" --shard 1/1000 --dest "$work/m" --jobs 1 --journal "$work/mj" >/dev/null 2>&1 || true
grep '"e":"fail"' "$work/mj" | python3 -c 'import json,sys; [print(json.loads(l)["in"]) for l in sys.stdin]' >"$work/thousand"
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
kept=$(grep -c . "$work/thousand")
echo
echo "| list | lines | kept by the shard | peak RSS of glyphora-cli (KiB) |"
echo "|---|---|---|---|"
echo "| million-line list, --shard 1/1000 | 1000000 | $kept | $(rss "$cli" rasterize --files-from "$work/million" --shard 1/1000 --dest "$work/m1" --jobs 1) |"
echo "| the same inputs listed alone | $kept | $kept | $(rss "$cli" rasterize --files-from "$work/thousand" --dest "$work/m2" --jobs 1) |"
