#!/usr/bin/env bash
# Batches past one machine, measured on this one: files per second of 1, 2
# and 4 shards running at once (the CPUs split between them), with and
# without --keep-tree; the cost of --journal against the same run without it
# (alternated, ROUNDS each, wall and CPU time, medians); and the peak memory of
# a task reading a list of a million paths of which its shard keeps a
# thousandth. Run from the source tree after a Release build in build/.
# Icons: papirus-icon-theme. PARTS "journal" runs only the journal's rounds,
# "lists" only the figures of lists and journals at 10^6 and 10^7 inputs:
# split-list and a task's reading against every task reading the whole list,
# a simulated 10^7-line list split into 1,000 shards, memory and journal
# bytes per input, and report over a journal of 10^6 inputs.
#   bench/scale.sh [COUNT] [ROUNDS] [all|journal|lists]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1500}
rounds=${2:-5}
parts=${3:-all}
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

# ---- lists and journals at 10^6 and 10^7 inputs (PARTS lists) ----
# Wall seconds, CPU seconds and peak RSS (MiB) of a command: "W C M".
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>>"$work/err" || true
  # A failing command's first line says so: the figures are the last one.
  tail -1 "$work/time" | awk '{ printf "%.2f %.2f %.1f\n", $1, $2 + $3, $4 / 1024 }'
}

# Lines of names in folders of a thousand: FILE LINES.
make_list() {
  python3 - "$1" "$2" "$work" <<'EOF'
import sys
path, n, w = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(path, "w") as f:
    for i in range(n):
        f.write(f"{w}/in/folder{i % 1000:03d}/drawing-with-a-longish-name-{i:08d}.svg\n")
EOF
}

# Peak resident memory (KiB, VmHWM) of the command itself, its workers aside.
own_peak() {
  "$@" >/dev/null 2>>"$work/err" &
  local pid=$! peak=0 v
  while kill -0 "$pid" 2>/dev/null; do
    v=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    [[ -n $v && $v -gt $peak ]] && peak=$v
    sleep 0.05
  done
  wait "$pid" || true
  echo "$peak"
}

lists_part() {
  make_list "$work/m6" 1000000
  echo
  echo "| 10^6-line list, 1,000 shards | wall s | CPU s | peak RSS MiB |"
  echo "|---|---|---|---|"
  echo "| one task reads the whole list (--shard 1/1000) | $(measure "$cli" rasterize --files-from "$work/m6" --shard 1/1000 --dest "$work/o1" --jobs 1 | sed 's/ / | /g') |"
  echo "| split-list, all 1,000 lists in one pass | $(measure "$cli" split-list --shards 1000 --into "$work/l6" -- rasterize --files-from "$work/m6" --dest "$work/o1" | sed 's/ / | /g') |"
  echo "| one task reads its own list (--numbered-list) | $(measure "$cli" rasterize --files-from "$work/l6/shard-1.list" --numbered-list --shard 1/1000 --dest "$work/o1" --jobs 1 | sed 's/ / | /g') |"
  rm -rf "$work/l6" "$work/o1"

  make_list "$work/m7" 10000000
  echo
  echo "| simulated 10^7-line list ($(($(stat -c %s "$work/m7") / 1048576)) MiB) | wall s | CPU s | peak RSS MiB |"
  echo "|---|---|---|---|"
  echo "| wc -l (reading it once, the floor) | $(measure wc -l "$work/m7" | sed 's/ / | /g') |"
  echo "| split-list into 1,000 shards | $(measure "$cli" split-list --shards 1000 --into "$work/l7" -- rasterize --files-from "$work/m7" --dest "$work/o1" | sed 's/ / | /g') |"
  echo "lines in the 1,000 lists: $(cat "$work"/l7/shard-*.list | wc -l); largest list: $(wc -l "$work"/l7/shard-*.list | sort -n | tail -2 | head -1 | awk '{print $1}') lines"
  rm -rf "$work/l7" "$work/m7"

  # Memory and journal bytes per input: tiny drawings (links to one) in
  # folders of a thousand, rendered at 4x4 with a journal; the peer is the
  # same batch a tenth as long.
  local svg=$work/tiny.svg n
  echo '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="red"/></svg>' >"$svg"
  echo
  echo "| inputs | outputs each | peak RSS of glyphora-cli itself (KiB) | journal bytes | journal bytes per input | path bytes per input |"
  echo "|---|---|---|---|---|---|"
  local peaks=()
  for n in 2000 20000; do
    rm -rf "$work/tiny" "$work/to" "$work/tj"
    python3 - "$work/tiny" "$svg" "$n" >"$work/tl" <<'EOF'
import os, sys
root, svg, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
for i in range(n):
    d = f"{root}/folder{i // 1000:03d}"
    os.makedirs(d, exist_ok=True)
    p = f"{d}/drawing-with-a-longish-name-{i:08d}.svg"
    os.symlink(svg, p)
    print(p)
EOF
    for sizes in 1 2; do
      rm -rf "$work/to" "$work/tj"
      local more=(--size 4x4)
      ((sizes == 2)) && more+=(--size 2x2)
      local peak
      peak=$(own_peak "$cli" rasterize "${more[@]}" --jobs "$cpus" --files-from "$work/tl" --dest "$work/to" --keep-tree "$work/tiny" --journal "$work/tj")
      ((sizes == 1)) && peaks+=("$peak")
      echo "| $n | $sizes | $peak | $(stat -c %s "$work/tj") | $(($(stat -c %s "$work/tj") / n)) | $(($(stat -c %s "$work/tl") / n)) |"
    done
  done
  echo "memory per input (one output each): about $(((peaks[1] - peaks[0]) * 1024 / 18000)) bytes"
  rm -rf "$work/tiny" "$work/to" "$work/tj" "$work/tl"

  # report over a journal of 10^6 inputs (names, ok and done records each,
  # and a failure every 10,000): peak memory and time, the peer wc -l.
  python3 - "$work/rj" "$work" <<'EOF'
import json, sys
path, w = sys.argv[1], sys.argv[2]
with open(path, "w") as f:
    for i in range(1000000):
        src = f"{w}/in/folder{i % 1000:03d}/drawing-with-a-longish-name-{i:08d}.svg"
        out = f"{w}/out/folder{i % 1000:03d}/drawing-with-a-longish-name-{i:08d}.png"
        f.write('{"e":"names","in":%s,"names":[%s]}\n' % (json.dumps(src), json.dumps(out)))
        if i % 10000 == 0:
            f.write('{"e":"fail","in":%s,"reason":"The worker crashed"}\n' % json.dumps(src))
        else:
            f.write('{"e":"ok","in":%s,"out":%s,"bytes":123}\n' % (json.dumps(src), json.dumps(out)))
        f.write('{"e":"done","in":%s}\n' % json.dumps(src))
EOF
  echo
  echo "| journal of 10^6 inputs ($(($(stat -c %s "$work/rj") / 1048576)) MiB, $(wc -l <"$work/rj") records) | wall s | CPU s | peak RSS MiB |"
  echo "|---|---|---|---|"
  echo "| wc -l (the floor) | $(measure wc -l "$work/rj" | sed 's/ / | /g') |"
  echo "| glyphora-cli report | $(measure "$cli" report "$work/rj" | sed 's/ / | /g') |"
  rm -f "$work/rj" "$work/m6"
  echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
}

echo "$count icons, $cpus CPUs, ${options[*]}; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ $parts == lists ]]; then
  lists_part
  exit 0
fi
if [[ $parts == all ]]; then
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
fi

# One run of the whole list on every CPU: its wall seconds, CPU seconds (the
# workers included) and, with perf, the CPU seconds of the command itself
# (the journal works only there, and without the workers' share the load of
# other programs blurs it less), appended to File.
timed() {
  local file=$1
  shift
  rm -rf "$work/out" "$work/j"
  local own=(perf stat -i -x, -e task-clock -o "$work/perf")
  command -v perf >/dev/null || own=()
  /usr/bin/time -f '%e %U %S' -o "$work/time" "${own[@]}" "$cli" "${options[@]}" --jobs "$cpus" \
    --files-from "$work/list" --dest "$work/out" "$@" >/dev/null 2>>"$work/err"
  local self=0
  [[ ${#own[@]} -gt 0 ]] && self=$(awk -F, '/task-clock/ { printf "%.3f", $1 / 1000 }' "$work/perf")
  awk -v self="$self" '{ printf "%s %.2f %s\n", $1, $2 + $3, self }' "$work/time" >>"$file"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Alternated, and the order swapped every round, so a change of load hits
# both; each round compares its own pair.
echo
echo "| round | without journal: wall s | CPU s | own CPU s | with journal: wall s | CPU s | own CPU s |"
echo "|---|---|---|---|---|---|---|"
: >"$work/plain"
: >"$work/journal"
for ((r = 1; r <= rounds; r++)); do
  if ((r % 2)); then
    timed "$work/plain"
    timed "$work/journal" --journal "$work/j"
  else
    timed "$work/journal" --journal "$work/j"
    timed "$work/plain"
  fi
  read -r pw pc po < <(tail -1 "$work/plain")
  read -r jw jc jo < <(tail -1 "$work/journal")
  echo "| $r | $pw | $pc | $po | $jw | $jc | $jo |"
done
col() { cut -d' ' -f"$2" "$work/$1" | median; }
echo "| median | $(col plain 1) | $(col plain 2) | $(col plain 3) | $(col journal 1) | $(col journal 2) | $(col journal 3) |"
pct() { echo "scale=4; ($2 - $1) * 100 / $3" | bc; }
printf 'journal overhead, medians: wall %+.1f %%, CPU %+.1f %%, own CPU %+.1f %% (of the run'"'"'s CPU)\n' \
  "$(pct "$(col plain 1)" "$(col journal 1)" "$(col plain 1)")" "$(pct "$(col plain 2)" "$(col journal 2)" "$(col plain 2)")" \
  "$(pct "$(col plain 3)" "$(col journal 3)" "$(col plain 2)")"
# Per round: the journal's extra time against the whole run's CPU time.
paired() { paste -d' ' "$work/plain" "$work/journal" | awk -v a="$1" -v b="$2" '{ printf "%.4f\n", ($(b + 3) - $b) * 100 / $(a) }' | median; }
printf 'journal overhead, median of the rounds: wall %+.1f %%, CPU %+.1f %%, own CPU %+.1f %% (of the run'"'"'s CPU); load average at the end: %s\n' \
  "$(paired 1 1)" "$(paired 2 2)" "$(paired 2 3)" "$(cut -d' ' -f1-3 /proc/loadavg)"
[[ $parts == all ]] || exit 0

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
