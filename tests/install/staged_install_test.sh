#!/usr/bin/env bash
# cmake --install into a staging prefix, then the programs run from there:
# the layout and its links, glyphora-cli converting a drawing and a picture
# with the installed tracer, the window finding its language files and
# listing the files of the mode asked for, help without a display, and the
# settings of a user who cannot write the program's folder kept per user.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

make_work_dir
work=$WORK
stage=$work/stage
cmake --install "$BUILD_DIR" --prefix "$stage" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"

# The layout: executables, tracer and licence together, links from bin/.
for link in bin/glyphora:../lib/glyphora/glyphora bin/glyphora-cli:../lib/glyphora/glyphora-cli \
  lib/glyphora/Languages:../../share/glyphora/Languages lib/glyphora/doc:../../share/glyphora/doc; do
  expect_eq "$(readlink "$stage/${link%%:*}")" "${link#*:}" "link $stage/${link%%:*}"
done
for program in glyphora glyphora-cli vtracer/vtracer; do
  [[ -x $stage/lib/glyphora/$program ]] || fail "lib/glyphora/$program is not installed"
done
for file in lib/glyphora/license.txt lib/glyphora/Languages/LanguageCodes.csv lib/glyphora/doc/README.md \
  "share/applications/$APP_ID.desktop" "share/metainfo/$APP_ID.metainfo.xml" \
  "share/icons/hicolor/scalable/apps/$APP_ID.svg" "share/icons/hicolor/48x48/apps/$APP_ID.png" \
  share/man/man1/glyphora.1.gz share/man/man1/glyphora-cli.1.gz share/bash-completion/completions/glyphora-cli \
  share/doc/glyphora/copyright share/doc/glyphora-cli/changelog.Debian.gz; do
  [[ -f $stage/$file ]] || fail "$file is not installed"
done
# Nothing of the build's own (tests, benchmarks, tools) slips in.
extra=$(cd "$stage" && find . \( -type f -o -type l \) | grep -Ev '^\./(bin|lib/glyphora|share/(glyphora|applications|metainfo|icons/hicolor|man/man1|bash-completion/completions|doc/glyphora|doc/glyphora-cli))/' || true)
[[ -z $extra ]] || fail "unexpected files installed: $extra"

# The command line, started through its link.
check_cli_converts "$stage/bin/glyphora-cli" "$work"
# The Slurm front finds the glyphora-cli installed beside it.
[[ -x $stage/bin/glyphora-slurm ]] || fail "bin/glyphora-slurm is not installed"
"$stage/bin/glyphora-slurm" --help | grep -q -- '--shards N' || fail "glyphora-slurm --help"
echo "$work/none.svg" >"$work/slurm-list.txt"
slurm_err=$(env -u GLYPHORA_CLI PATH=/usr/bin:/bin "$stage/bin/glyphora-slurm" --list "$work/slurm-list.txt" \
  --dest "$work/slurm-out" --shards 2 -- rasterize --shard 1/2 2>&1 || true)
grep -q -- '--shard is set by glyphora-slurm itself' <<<"$slurm_err" || fail "glyphora-slurm: $slurm_err"

# The window: the mode asked for wins, only that mode's files are listed,
# and a German user gets the German messages from the installed files.
report=$work/report.json
LANGUAGE=de_DE QT_QPA_PLATFORM=offscreen "$stage/bin/glyphora" --mode rasterize \
  "$work/in/drawing.svg" "$work/out/drawing.png" --state-report "$report" || fail "glyphora --mode rasterize"
expect_eq "$(report_value "$report" mode)" rasterize "mode of glyphora --mode rasterize"
expect_eq "$(report_value "$report" rows)" "$work/in/drawing.svg" "rows of the Rasterize list"
expect_eq "$(report_value "$report" languageFile)" "$stage/lib/glyphora/Languages/German.lang.txt" "language file"

# Help and version need no display; a wrong mode is refused.
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$stage/bin/glyphora" --help) || fail "glyphora --help"
grep -q -- '--mode <MODE>' <<<"$help" || fail "glyphora --help does not name --mode: $help"
expect_eq "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$stage/bin/glyphora" --version)" \
  "$(expected_version)" "glyphora --version"
if QT_QPA_PLATFORM=offscreen "$stage/bin/glyphora" --mode sideways 2>"$work/mode.err"; then
  fail "glyphora --mode sideways was accepted"
fi
grep -q "rasterize or vectorize" "$work/mode.err" || fail "no clear message for a wrong mode: $(cat "$work/mode.err")"

# A user who cannot write the program's folder keeps the settings per user.
check_window_as_user "$stage/bin/glyphora" "$stage/lib/glyphora" "$work"
echo "staged install under $stage: all checks passed"
