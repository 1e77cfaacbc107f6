#!/usr/bin/env bash
# The one target run.sh builds, glyphora_programs, makes every program that
# ships (the window, the command line that is also the worker, the tracer)
# and the language files beside them, and every executable the packages
# install. Read from the build's own Ninja file: nothing is built.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

grep -q -- '--target glyphora_programs' "$SOURCE_DIR/run.sh" || fail "run.sh does not build glyphora_programs"
commands=$("$NINJA" -C "$BUILD_DIR" -t commands glyphora_programs) || fail "no target glyphora_programs"
output_of() { "$NINJA" -C "$BUILD_DIR" -t query "$1" | awk '/^  input: phony/ { getline; print $1; exit }'; }
installed=$(sed -n 's/^install(TARGETS \([^ )]*\).*/\1/p' "$SOURCE_DIR/packaging/CMakeLists.txt")
[[ -n $installed ]] || fail "no install(TARGETS ...) found in packaging/CMakeLists.txt"
for target in glyphora glyphora-cli vtracer $installed; do
  out=$(output_of "$target")
  [[ -n $out ]] || fail "no output known for the target $target"
  grep -Eq -- "-o $out( |$)" <<<"$commands" || fail "glyphora_programs does not build $target ($out)"
done
grep -q "bin/Languages" <<<"$commands" || fail "glyphora_programs does not copy the language files"
echo "glyphora_programs builds: glyphora glyphora-cli vtracer $installed, and the language files"
