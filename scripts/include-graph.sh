#!/usr/bin/env bash
# The include graph between the folders of src/: one line per pair of
# folders, with the number of includes. With --check it prints nothing when
# all is well and fails on a relative include ("../") or a cycle.
#   scripts/include-graph.sh [--check] [SRC_DIR]
set -euo pipefail
check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
src=${1:-"$(dirname "$0")/../src"}
python3 - "$src" "$check" <<'PY'
import os, re, sys
src, check = sys.argv[1], sys.argv[2] == "1"
inc = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
edges, problems = {}, []
folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
for folder in folders:
    for dirpath, _, files in os.walk(os.path.join(src, folder)):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            for n, line in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
                m = inc.match(line)
                if not m:
                    continue
                target = m.group(1)
                if target.startswith("../") or "/../" in target:
                    problems.append(f"{os.path.relpath(path, src)}:{n}: relative include \"{target}\"")
                    continue
                head = target.split("/")[0]
                if "/" in target and head in folders and head != folder:
                    edges[(folder, head)] = edges.get((folder, head), 0) + 1
# A cycle between folders is a layering fault.
graph = {f: {b for (a, b) in edges if a == f} for f in folders}
state = {}
def visit(node, stack):
    state[node] = 1
    for nxt in sorted(graph[node]):
        if state.get(nxt) == 1:
            problems.append("cycle: " + " -> ".join(stack[stack.index(nxt):] + [nxt]))
        elif nxt not in state:
            visit(nxt, stack + [nxt])
    state[node] = 2
for f in folders:
    if f not in state:
        visit(f, [f])
if not check:
    for (a, b), count in sorted(edges.items()):
        print(f"{a} -> {b} ({count})")
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
