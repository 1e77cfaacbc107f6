#!/usr/bin/env bash
# Tracer benchmark: our vtracer against the reference open-source tracer (npm
# @neplex/vectorizer, a native binding of the Rust vtracer) and potrace, on pictures
# from Debian packages. Usage: bench/trace.sh [BUILD_DIR] [eval]   (default: build)
# With "eval": the evaluation corpus the tracer is not tuned on (bench/eval_corpus.py: a
# tuning and a held-out half of each kind), results in bench/out/eval*.tsv.
# Needs: scripts/install-deps.sh done, a built vtracer, node + npm.
# Results: bench/out/results.tsv (per picture; results-SETS.tsv with SETS=a,b to run only
# those sets) and a Markdown summary of every results*.tsv on stdout.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
VT=$BUILD/bin/vtracer/vtracer
[ -x "$VT" ] || VT=tracer/build/vtracer
[ -x "$VT" ] || { echo "build the tracer first" >&2; exit 1; }
# Ours timed inside a process too, when the bench program is built (the reference is).
[ -x "$BUILD/bench/trace_speed_bench" ] && export INPROC=$BUILD/bench/trace_speed_bench

# Reference tracer, installed into a git-ignored folder.
if [ ! -d bench/node/node_modules/@neplex/vectorizer ]; then
  mkdir -p bench/node
  (cd bench/node && npm init -y >/dev/null && npm install --no-audit --no-fund @neplex/vectorizer@0.1.0)
fi

# Corpus: icon theme (logos), wallpapers and painted story pictures (photos), game
# sprites (pixel art), downloaded as Debian packages into a git-ignored folder; scans of
# text are set from the licence texts of base-files (see trace_bench.py).
C=bench/corpus
if [ ! -f $C/.ready ]; then
  mkdir -p $C/debs $C/x
  (cd $C/debs && apt-get download papirus-icon-theme gnome-backgrounds pingus-data)
  for d in $C/debs/*.deb; do dpkg-deb -x "$d" $C/x; done
  touch $C/.ready
fi
if [ "${2:-}" = eval ]; then
  /usr/bin/python3 bench/eval_corpus.py
  EVAL=1 exec /usr/bin/python3 bench/trace_bench.py "$VT" "$C"
fi
exec /usr/bin/python3 bench/trace_bench.py "$VT" "$C"
