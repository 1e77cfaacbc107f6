#!/usr/bin/python3
"""The options pages with their profile choosers, as take-profiles.sh runs it
(a display with openbox, a D-Bus session): takes the pictures and checks what
a screen reader and a keyboard user meet.

  take-profiles.py PROGRAM OUT_DIR GEOMETRY

1. Vectorize: a saved profile chosen in "Profile:" (clicked, then the keys);
   the picture; Tab goes Output Format, Profile, Save as profile, Preset.
2. Rasterize: "Android drawables (built in)" chosen after the saved profile
   and the line; the picture; the note and "Use the page's options" have
   names, and Tab goes from the chooser to that button, then the destination.
Exit status 1 when a check fails.
"""

import atexit
import os
import subprocess
import sys
import time

PROGRAM, OUT, GEOMETRY = sys.argv[1], sys.argv[2], sys.argv[3]
BIN = os.path.dirname(PROGRAM)
failures = []


def check(ok, text):
    print(("ok:   " if ok else "FAIL: ") + text, flush=True)
    if not ok:
        failures.append(text)


def wait_for(what, condition, timeout=60):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise SystemExit("FAIL: timed out waiting for " + what)


bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
wait_for("the accessibility bus", lambda: subprocess.run(
    ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0)
import pyatspi  # noqa: E402

env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANGUAGE="en", LANG="C.UTF-8",
           QT_ACCESSIBILITY="1")
apps = []


@atexit.register
def stop_all():
    for p in apps + [bus]:
        if p.poll() is None:
            p.kill()
            p.wait()


def safe(call, default=None):
    try:
        return call()
    except Exception:
        return default


def walk(acc, found):
    if safe(lambda: acc.getState().contains(pyatspi.STATE_SHOWING), False) or acc.getRole() == pyatspi.ROLE_APPLICATION:
        found.append(acc)
    for i in range(safe(lambda: acc.childCount, 0) or 0):
        child = safe(lambda: acc.getChildAtIndex(i))
        if child is not None and safe(lambda: child.getState().contains(pyatspi.STATE_SHOWING), False):
            walk(child, found)
    return found


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = safe(lambda: desktop.getChildAtIndex(i))
        if a is not None and safe(lambda: a.get_process_id()) == pid:
            return a
    return None


def find(app, role, name):
    for acc in walk(app, []):
        if safe(lambda: acc.getRole()) == role and safe(lambda: acc.name) == name:
            return acc
    return None


def click(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(e.x + e.width // 2), str(e.y + e.height // 2), "click", "1"])
    time.sleep(0.5)


def key(*names):
    for n in names:
        subprocess.run(["xdotool", "key", n])
        time.sleep(0.4)


def focused_name(app):
    hits = [a for a in walk(app, []) if safe(lambda: a.getState().contains(pyatspi.STATE_FOCUSED), False)
            and safe(lambda: a.getRole()) != pyatspi.ROLE_PAGE_TAB]
    return safe(lambda: hits[-1].name, "") if hits else ""


def start(args, settings):
    with open(os.path.join(BIN, "settings.ini"), "wb") as f:
        f.write(b"\xef\xbb\xbf[Settings]\r\n" + settings + b"\r\n")
    p = subprocess.Popen([PROGRAM] + args, env=env)
    apps.append(p)
    app = wait_for("the program on the bus", lambda: application(p.pid))
    wait_for("the window", lambda: find(app, pyatspi.ROLE_PAGE_TAB, "Options"))
    time.sleep(2)
    return p, app


def shot(name):
    time.sleep(2)
    subprocess.run(["import", "-window", "root", os.path.join(OUT, f"{name}-{GEOMETRY}.png")], check=True)


def tab_stops(app, first, count):
    click(first)
    key("Escape")  # a list clicked opens its popup
    stops = []
    for _ in range(count):
        key("Tab")
        stops.append(focused_name(app))
    return stops


drawings = os.path.join(os.path.dirname(BIN), "drawings")

# 1. Vectorize.
p, app = start([os.path.join(drawings, "badge.png")], b"LastTab=Vectorize\r\n")
click(find(app, pyatspi.ROLE_PAGE_TAB, "Options"))
chooser = wait_for("the Vectorize profile chooser", lambda: find(app, pyatspi.ROLE_COMBO_BOX, "Profile:"))
check(find(app, pyatspi.ROLE_PUSH_BUTTON, "Save as profile…") is not None, "Vectorize: \"Save as profile…\" is named")
click(chooser)
key("Down", "Return")
shot("vectorize-options-profiles")
stops = tab_stops(app, chooser, 2)
# A list is read out by its choice (its label is its relation): the chosen preset.
check(stops == ["Save as profile…", "Poster"], f"Vectorize Tab after Profile: {stops}")
key("shift+Tab", "shift+Tab", "shift+Tab")
check(focused_name(app) == "SVG", f"Vectorize Shift+Tab before Profile: {focused_name(app)}")
p.kill()
p.wait()

# 2. Rasterize with a built-in set.
p, app = start(["--mode", "rasterize", os.path.join(drawings, "add.svg"), os.path.join(drawings, "folder.svg")],
               b"LastTab=Rasterize\r\n")
click(find(app, pyatspi.ROLE_PAGE_TAB, "Options"))
chooser = wait_for("the Rasterize profile chooser", lambda: find(app, pyatspi.ROLE_COMBO_BOX, "Profile:"))
click(chooser)
key("Down", "Down", "Return")
leave = wait_for("the way back", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Use the page's options"), 10)
check(leave is not None, "Rasterize: \"Use the page's options\" is named and shown")
note = [a for a in walk(app, []) if safe(lambda: a.getRole()) == pyatspi.ROLE_LABEL
        and "Built-in set" in (safe(lambda: a.name, "") or "")]
check(bool(note), "Rasterize: the note says the set decides")
width = find(app, pyatspi.ROLE_SPIN_BUTTON, "Width:")
check(width is not None and not width.getState().contains(pyatspi.STATE_ENABLED), "Rasterize: Width is disabled")
shot("rasterize-options-asset-set")
stops = tab_stops(app, chooser, 2)
check(stops == ["Use the page's options", "Destination folder"], f"Rasterize Tab after Profile with a set: {stops}")
p.kill()
p.wait()
sys.exit(1 if failures else 0)
