# Helpers of the install tests (sourced). They expect BUILD_DIR, SOURCE_DIR
# and APP_ID in the environment (set by CTest).

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Sets WORK to a scratch folder that an unprivileged user can read, removed
# at exit.
make_work_dir() {
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/glyphora-install-test.XXXXXX")
  chmod 755 "$WORK"
  # shellcheck disable=SC2064
  trap "chmod -R u+w '$WORK' 2>/dev/null; rm -rf '$WORK'" EXIT
}

# "Glyphora MAJOR.MINOR", as --version prints it, from the one version source.
expected_version() {
  local v
  v=$(sed -n 's/^FileVersion=\([0-9]*\)\.\([0-9]*\)\..*/\1.\2/p' "$SOURCE_DIR/resources/version.ini")
  echo "Glyphora $v"
}

# A small drawing to rasterize.
make_drawing() {
  mkdir -p "$(dirname "$1")"
  cat >"$1" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">
  <rect width="40" height="20" fill="#c03030"/>
  <circle cx="12" cy="10" r="6" fill="#ffffff"/>
</svg>
SVG
}

# Width and height of a PNG file, from its header.
png_size() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read(24)
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG file'
print('%dx%d' % struct.unpack('>II', data[16:24]))
PY
}

# One value of the window's state report: "mode", "rows" (one per line),
# "languageFile", "dataFolder", "listCaption".
report_value() {
  python3 - "$1" "$2" <<'PY'
import json, sys
value = json.load(open(sys.argv[1]))[sys.argv[2]]
print('\n'.join(value) if isinstance(value, list) else value)
PY
}

expect_eq() {
  [[ "$1" == "$2" ]] || fail "$3: expected '$2', got '$1'"
}

# glyphora-cli on a drawing and a picture: the drawing is rasterized, the
# picture made of it traced by the tracer installed beside the program.
check_cli_converts() {
  local cli=$1 work=$2
  expect_eq "$("$cli" --version)" "$(expected_version)" "$cli --version"
  make_drawing "$work/in/drawing.svg"
  "$cli" rasterize --size 80x40 --dest "$work/out" "$work/in/drawing.svg" >"$work/rasterize.log" 2>&1 ||
    fail "rasterize: $(cat "$work/rasterize.log")"
  expect_eq "$(png_size "$work/out/drawing.png")" "80x40" "rasterized picture"
  "$cli" vectorize --preset poster --dest "$work/out" "$work/out/drawing.png" >"$work/vectorize.log" 2>&1 ||
    fail "vectorize: $(cat "$work/vectorize.log")"
  grep -q '<path' "$work/out/drawing.svg" || fail "the traced drawing has no path: $(head -c 400 "$work/out/drawing.svg")"
}

# The window started offscreen by an unprivileged user (nobody when we are
# root, else ourselves with the program's folder made read-only): it lists
# the picture in Vectorize and keeps its data in the per-user folder.
# $1: the glyphora executable, $2: its folder, $3: a scratch folder.
check_window_as_user() {
  local glyphora=$1 program_dir=$2 work=$3
  local home=$work/home runner=()
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  if [[ $(id -u) == 0 ]]; then
    chown -R 65534:65534 "$home"
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  else
    chmod a-w "$program_dir"
  fi
  "${runner[@]}" env -u XDG_CONFIG_HOME HOME="$home" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen \
    "$glyphora" --mode vectorize "$work/out/drawing.png" --state-report "$home/report.json" ||
    fail "$glyphora --mode vectorize did not report"
  expect_eq "$(report_value "$home/report.json" mode)" vectorize "mode of glyphora --mode vectorize"
  expect_eq "$(report_value "$home/report.json" rows)" "$work/out/drawing.png" "rows of the Vectorize list"
  expect_eq "$(report_value "$home/report.json" listCaption)" "Images [1]" "caption of the Vectorize list"
  # ~/.config did not exist: it is made, and the settings go below it.
  expect_eq "$(report_value "$home/report.json" dataFolder)" "$home/.config/KESTRIX/Glyphora/" "data folder"
  [[ -d $home/.config/KESTRIX/Glyphora ]] || fail "the per-user data folder was not made"
  [[ ! -e $program_dir/chk.tmp && ! -e $program_dir/settings.ini ]] || fail "files left in $program_dir"
  [[ $(id -u) == 0 ]] || chmod u+w "$program_dir"
}
