#!/usr/bin/env bash
# Holds the naming rule of docs/development.md ("Names"): clang-tidy's
# readability-identifier-naming, configured in .clang-tidy, over every C++
# file of the product that the build compiles (src/, bench/, fuzz/, tools/;
# the tests keep googletest's names, the tracer is a program of its own), and
# a look for plain structs with the T prefix, which clang-tidy cannot forbid.
# Any finding fails.
# Usage: scripts/check-names.sh [BUILD_DIR]   (default: build; JOBS caps parallelism)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
JOBS=${JOBS:-$(nproc)}
TIDY=${CLANG_TIDY:-clang-tidy-14}
db="$BUILD_DIR/compile_commands.json"
if [ ! -f "$db" ]; then
  echo "check-names: $db is missing; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 2
fi
command -v "$TIDY" >/dev/null || { echo "check-names: $TIDY is not installed" >&2; exit 2; }
root=$PWD
# Our own translation units: everything under these folders, never what the
# build generates (moc, resources) nor what it fetches.
mapfile -t files < <(python3 - "$db" "$root" <<'PY'
import json, os, sys
db, root = sys.argv[1], os.path.realpath(sys.argv[2])
seen = set()
for entry in json.load(open(db)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    if rel.split(os.sep)[0] in ("src", "bench", "fuzz", "tools") and rel not in seen:
        seen.add(rel)
        print(rel)
PY
)
if [ ${#files[@]} -eq 0 ]; then
  echo "check-names: no sources found in $db" >&2
  exit 2
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
start=$(date +%s)
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -n 4 -P "$JOBS" "$TIDY" -p "$BUILD_DIR" --quiet >"$out" 2>/dev/null || status=1
# A header is seen from many files (through the build's include roots): each
# finding once, under its path in the source tree.
findings=$(grep -E '^[^ ].*: (warning|error): ' "$out" | sed -E 's/,-warnings-as-errors\]/]/; s#^'"$root"'/##; s#^[^:]*/include-roots/[^/]+/#src/#' | sort -u || true)
# A plain struct takes no T prefix (a nested one is named Outer::Inner).
structs=$(grep -rnE '^\s*struct\s+T[A-Z][A-Za-z0-9]*\s*(final\s*)?(\{|:[^:]|$)' src bench fuzz tools \
  --include='*.h' --include='*.cpp' | sed -E 's/$/: plain struct with the T prefix [check-names]/' || true)
[ -n "$structs" ] && findings=$(printf '%s\n%s' "$findings" "$structs" | sed '/^$/d')
count=0
[ -n "$findings" ] && count=$(printf '%s\n' "$findings" | wc -l)
echo "== check-names: ${#files[@]} files, $count findings, $(($(date +%s) - start)) s"
if [ "$count" -gt 0 ]; then
  printf '%s\n' "$findings"
  exit 1
fi
if [ $status -ne 0 ]; then
  # clang-tidy failed without a naming finding (a file that does not parse).
  cat "$out"
  exit 1
fi
