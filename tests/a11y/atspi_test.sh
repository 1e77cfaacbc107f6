#!/usr/bin/env bash
# The window as a screen reader and a keyboard user meet it: starts a display
# of its own (Xvfb), a D-Bus session bus and the accessibility bus on it,
# then runs atspi_test.py against a copy of the built program.
# usage: tests/a11y/atspi_test.sh BUILD_BIN_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "${1:?usage: atspi_test.sh BUILD_BIN_DIR}" && pwd)"
for tool in Xvfb dbus-run-session xdotool /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
work="$(mktemp -d /tmp/glyphora-a11y-XXXXXX)"
xvfb_pid=""
cleanup() {
  local status=$?
  if [ "$status" -ne 0 ] && [ -s "$work/xvfb.log" ]; then echo "--- the display's log:" >&2; cat "$work/xvfb.log" >&2; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  # The accessibility bus outlives the session bus that started it, and would
  # keep the test's output open (ctest then waits for it until its time-out):
  # every process that names this test's folder goes with the test.
  pkill -f -- "$work/" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A copy of the program: its settings.ini is written beside it.
cp -r "$bin" "$work/bin"
# Xvfb picks a free display and writes its number to fd 3. It never resets:
# a reset when its last client leaves (the accessibility bus launcher, after
# it has set its root window property) refuses the program for a moment
# and drops that property.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 300); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
mkdir -m 700 -p "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
# Debian's own Python: pyatspi lives in its dist-packages.
dbus-run-session -- /usr/bin/python3 "$here/atspi_test.py" "$work/bin/glyphora" "$work"
