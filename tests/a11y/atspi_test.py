#!/usr/bin/python3
"""The window through the accessibility bus (what Orca reads) and the keyboard.

Run by atspi_test.sh inside a D-Bus session on a display of its own:
  atspi_test.py PROGRAM WORK_DIR

1. Every interactive control of both modes' list and options pages (Advanced
   open), the result dialog and the about box has a role and a name that is
   not an object name; every combo box and spin box has a label.
2. A whole batch with key events only: files added through the file dialog,
   Tab out of the list, an option chosen, Process, the result read, the mode
   switched, the program quit.

A11Y_SHOTS=FOLDER keeps pictures of the screen at the file dialog;
A11Y_DEBUG=1 prints each stop of Tab.
"""

import atexit
import os
import re
import subprocess
import sys
import time

PROGRAM, WORK = sys.argv[1], sys.argv[2]
DEADLINE_S = 60  # for anything to appear on a loaded machine
failures = []


def fail(text):
    print("FAIL:", text, flush=True)
    failures.append(text)


def wait_for(what, condition, timeout=DEADLINE_S):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise SystemExit("FAIL: timed out waiting for " + what)


# The accessibility bus first: pyatspi asks for its address when imported.
bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
wait_for("the accessibility bus", lambda: subprocess.run(
    ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0)

import pyatspi  # noqa: E402

# ------------------------------------------------------------- fixtures ----

drawings = os.path.join(WORK, "drawings")
os.makedirs(drawings)
for name, colour in (("alpha", "red"), ("beta", "green"), ("gamma", "blue")):
    with open(os.path.join(drawings, name + ".svg"), "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">'
                f'<rect width="40" height="20" fill="{colour}"/></svg>')
# Start in Rasterize with its list empty; the Advanced section is closed.
with open(os.path.join(os.path.dirname(PROGRAM), "settings.ini"), "wb") as f:
    f.write(b"\xef\xbb\xbf[Settings]\r\nLastTab=Rasterize\r\nHidePreview=OFF\r\n\r\n")

env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANGUAGE="en", LANG="C.UTF-8",
           QT_ACCESSIBILITY="1")
env.pop("QT_SCALE_FACTOR", None)
app_process = subprocess.Popen([PROGRAM], env=env)


@atexit.register
def stop_all():
    for process in (app_process, bus):
        if process.poll() is None:
            process.kill()
            process.wait()

# ---------------------------------------------------------- the tree -------

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST,
    pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
    pyatspi.ROLE_RADIO_MENU_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_SLIDER,
}
# Not interactive, but spoken: they must say what they show.
NAMED = {pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_IMAGE, pyatspi.ROLE_ICON, pyatspi.ROLE_STATUS_BAR}
LABELLED = {pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON}
# A name like "ComboBox4", "ButtonV" or "qt_spinbox_lineedit" is the program's, not the user's.
OBJECT_NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


def looks_like_object_name(name):
    return (bool(OBJECT_NAME.match(name)) and bool(re.search(r"[a-z]", name))
            and bool(re.search(r"[a-z][A-Z]|[A-Za-z][0-9]+$|_", name)))


def safe(call, default=None):
    try:
        return call()
    except Exception:  # an object gone while we looked
        return default


def children(acc):
    count = safe(lambda: acc.childCount, 0) or 0
    for i in range(count):
        child = safe(lambda: acc.getChildAtIndex(i))
        if child is not None:
            yield child


def has(acc, state):
    return safe(lambda: acc.getState().contains(state), False)


def label_of(acc):
    for relation in safe(lambda: acc.getRelationSet(), []) or []:
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                name = safe(lambda: relation.getTarget(i).name, "")
                if name and name.strip():
                    return name
    return ""


def describe(acc):
    return "%s %r" % (safe(lambda: acc.getRoleName(), "?"), safe(lambda: acc.name, "?"))


def path_of(acc):
    parts = []
    while acc is not None and len(parts) < 12:
        parts.append(describe(acc))
        acc = safe(lambda: acc.parent)
        if acc is not None and safe(lambda: acc.getRole()) == pyatspi.ROLE_APPLICATION:
            break
    return " < ".join(parts)


def walk(acc, visit, showing_only=False):
    """Visits acc and what is below it; a table's cells, a combo box's list and
    a scroll bar (no stop of Tab: it moves with its view) are left out."""
    stack = [acc]
    seen = 0
    while stack and seen < 5000:
        node = stack.pop()
        seen += 1
        if showing_only and not has(node, pyatspi.STATE_SHOWING):
            continue
        visit(node)
        role = safe(lambda: node.getRole())
        if role in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST,
                    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SCROLL_BAR):
            # Column headers and the editable line of a destination box are still looked at.
            for child in children(node):
                child_role = safe(lambda: child.getRole())
                if child_role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
                    stack.append(child)
            continue
        stack.extend(reversed(list(children(node))))


def check_tree(what, root):
    """Every interactive control named (not by an object name), every combo box
    and spin box labelled, every progress bar, picture and status bar named."""
    checked = [0]
    fresh()

    def visit(acc):
        role = safe(lambda: acc.getRole())
        if role in (pyatspi.ROLE_SEPARATOR, pyatspi.ROLE_SCROLL_BAR):
            return
        interactive = role in INTERACTIVE
        if role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and not has(acc, pyatspi.STATE_EDITABLE):
            interactive = has(acc, pyatspi.STATE_FOCUSABLE)  # a read-only box one can still read through
        if not interactive and role not in NAMED:
            return
        checked[0] += 1
        name = (safe(lambda: acc.name, "") or "").strip()
        if role == pyatspi.ROLE_UNKNOWN or role is None:
            fail("%s: no role: %s" % (what, path_of(acc)))
        if role in LABELLED:
            # On this desktop a list's and a number box's name is their value;
            # what they are for is the label they point to.
            if not label_of(acc):
                fail("%s: no label: %s" % (what, path_of(acc)))
        elif not name:
            fail("%s: no name: %s" % (what, path_of(acc)))
        if name and looks_like_object_name(name):
            fail("%s: named by its object name: %s" % (what, path_of(acc)))

    walk(root, visit)
    print("%s: %d controls looked at" % (what, checked[0]), flush=True)
    if checked[0] < 3:
        fail("%s: hardly any controls found (%d)" % (what, checked[0]))


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if safe(lambda: app.get_process_id()) == app_process.pid:
            return app
    return None


APP = wait_for("the program on the accessibility bus", application)


def fresh():
    """Forgets what the bus client remembers of the program's objects: names,
    states and children set after an object was first seen reach it only by
    events, which nothing here listens to."""
    safe(lambda: APP.clear_cache())


def windows():
    fresh()
    return [w for w in children(APP) if has(w, pyatspi.STATE_SHOWING)]


def window_named(pattern):
    for w in windows():
        if re.search(pattern, safe(lambda: w.name, "") or ""):
            return w
    return None


def find(root, predicate, showing_only=True):
    fresh()
    found = []

    def visit(acc):
        if not found and predicate(acc):
            found.append(acc)

    walk(root, visit, showing_only)
    return found[0] if found else None


def by(role, name=None, pattern=None):
    def predicate(acc):
        if safe(lambda: acc.getRole()) != role:
            return False
        n = safe(lambda: acc.name, "") or ""
        if name is not None and n != name:
            return False
        return pattern is None or re.search(pattern, n)
    return predicate


def focused():
    """The object with the keyboard focus: in the active window of the
    program, else in any of its windows."""
    for w in sorted(windows(), key=lambda w: not has(w, pyatspi.STATE_ACTIVE)):
        # A tab widget has the focus together with its tab bar: the innermost counts.
        hits = []
        walk(w, lambda acc: hits.append(acc) if has(acc, pyatspi.STATE_FOCUSED) else None, True)
        # The current tab says it is focused whether or not its bar is.
        hits = [h for h in hits if safe(lambda: h.getRole()) != pyatspi.ROLE_PAGE_TAB
                or any(safe(lambda: h.parent == other, False) for other in hits)]
        if hits:
            return hits[-1]
    return None


# ------------------------------------------------------------- the keys ----

MAIN = wait_for("the main window", lambda: window_named(r"Glyphora"))
wid = wait_for("the main window's X window", lambda: subprocess.run(
    ["xdotool", "search", "--onlyvisible", "--pid", str(app_process.pid), "--name", "Glyphora"],
    capture_output=True, text=True).stdout.split())[0]


def focus_main():
    """Gives the main window the keyboard again: without a window manager a
    closed dialog leaves the display's focus nowhere."""
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=False)
    time.sleep(0.3)


focus_main()


def shot(name):
    """A picture of the screen for a failure's reader, when asked for (A11Y_SHOTS=folder)."""
    folder = os.environ.get("A11Y_SHOTS")
    if folder:
        subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], check=False)


def key(*names):
    for n in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", n], check=True)
        time.sleep(0.05)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)
    time.sleep(0.2)


# What Tab may stop at: controls, and the cells of a list (its current row).
TAB_STOPS = INTERACTIVE | {pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TREE_ITEM}


def ident(acc):
    """Which object this is: roles, names and places up to the window."""
    parts = []
    while acc is not None and len(parts) < 16:
        parts.append((safe(lambda: acc.getRole()), safe(lambda: acc.name), safe(lambda: acc.getIndexInParent())))
        acc = safe(lambda: acc.parent)
    return tuple(parts)


def press(name, settle=lambda: True):
    """Presses a key and waits (a loaded machine is slow to answer) until the
    focus has moved, or settle says the key has done its work."""
    before = ident(focused())
    key(name)
    end = time.monotonic() + 10
    while time.monotonic() < end:
        if ident(focused()) != before or settle():
            return
        time.sleep(0.1)


def tab_to(predicate, what, backwards=False, limit=40):
    """Presses Tab (Shift+Tab) until the focus is on what predicate accepts;
    every stop on the way must be a control (not a pane, a scroll area or a
    picture)."""
    for _ in range(limit):
        now = focused()
        if os.environ.get("A11Y_DEBUG"):
            print("  focus:", path_of(now) if now is not None else None, flush=True)
        if now is not None:
            if safe(lambda: now.getRole()) not in TAB_STOPS:
                fail("Tab stops on something that is no control: %s" % path_of(now))
            if predicate(now):
                return now
        press("shift+Tab" if backwards else "Tab", settle=lambda: False)
    raise SystemExit("FAIL: Tab never reached %s (focus on %s)" % (what, describe(focused()) if focused() else None))


def named(role, name):
    return lambda acc: safe(lambda: acc.getRole()) == role and (safe(lambda: acc.name, "") or "") == name


def checked(acc):
    fresh()
    return has(acc, pyatspi.STATE_CHECKED)


# 1. The Rasterize list page as it starts, with the menus.
check_tree("Rasterize list page", MAIN)
mode_v = find(MAIN, by(pyatspi.ROLE_RADIO_BUTTON, "Image to SVG (Vectorize)"))
mode_r = find(MAIN, by(pyatspi.ROLE_RADIO_BUTTON, "SVG to Image (Rasterize)"))
if mode_v is None or mode_r is None:
    fail("the mode buttons are not a choice of two (radio buttons)")
elif not checked(mode_r) or checked(mode_v):
    fail("the mode shown (Rasterize) is not the checked one")

# 2. Files through the file dialog, by keys only.
key("ctrl+o")
dialog = wait_for("the file dialog", lambda: next(
    (w for w in windows() if safe(lambda: w.getRole()) in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER)), None))


def text_of(acc):
    fresh()
    return safe(lambda: acc.queryText().getText(0, -1), None)


# The dialog opens with its file name box focused.
name_box = wait_for("the file name box", lambda: (lambda f: f if f is not None and safe(
    lambda: f.getRole()) in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) else None)(focused()))
shot("file-dialog")
type_text(drawings)
wait_for("the folder typed", lambda: text_of(name_box) == drawings)
key("Return")
# In the folder, the dialog empties the box.
wait_for("the dialog in the folder", lambda: text_of(name_box) == "")
type_text('"alpha.svg" "beta.svg" "gamma.svg"')
key("Return")
shot("file-dialog-typed")
wait_for("three rows in the list", lambda: find(MAIN, by(pyatspi.ROLE_PAGE_TAB, "Images [3]")))
wait_for("the file dialog to close", lambda: not any(
    safe(lambda: w.getRole()) in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER) for w in windows()))
focus_main()

# 3. Tab goes into the list and out of it again; Shift+Tab comes back.
LIST_NAME = "SVG files to convert"
in_list = tab_to(named(pyatspi.ROLE_TABLE, LIST_NAME), "the file list")
key("End", "Home")


def inside_list(acc):
    for _ in range(4):
        if acc is None:
            return False
        if (safe(lambda: acc.name, "") or "") == LIST_NAME:
            return True
        acc = safe(lambda: acc.parent)
    return False


press("Tab")
after = focused()
if after is None or inside_list(after):
    fail("Tab stays in the file list (focus on %s)" % (describe(after) if after else None))
elif (safe(lambda: after.name, "") or "") != "Next":
    fail("Tab from the list goes to %s, not to Next" % describe(after))
press("shift+Tab")
if not inside_list(focused()):
    fail("Shift+Tab from Next does not go back to the list")
key("Tab")
tab_to(named(pyatspi.ROLE_PUSH_BUTTON, "Next"), "Next")
key("space")
wait_for("the Rasterize options", lambda: find(MAIN, by(pyatspi.ROLE_PUSH_BUTTON, "Process")))

# 4. The Rasterize options page; an option chosen by keys (the format: BMP).
check_tree("Rasterize options page", MAIN)


def labelled(text):
    return lambda acc: label_of(acc) == text


fmt = tab_to(labelled("Output Format:"), "the output format")


def value_of(acc):
    fresh()
    return safe(lambda: acc.name, "") or ""


for _ in range(8):
    shown = value_of(fmt)
    if shown == "BMP":
        break
    press("Down", settle=lambda: value_of(fmt) != shown)
if value_of(fmt) != "BMP":
    fail("the output format could not be set to BMP by keys (shows %r)" % value_of(fmt))

# 5. Process, and the result as a screen reader gets it.
key("ctrl+Return")
result = wait_for("the result dialog", lambda: window_named(r"^Result$"))
description = safe(lambda: result.description, "") or ""
print("result dialog description:", repr(description), flush=True)
if "Processed Image Files: 3" not in description or "Elapsed Time:" not in description:
    fail("the result dialog does not describe its counts: %r" % description)
check_tree("result dialog", result)
key("Escape")
wait_for("the result dialog to close", lambda: window_named(r"^Result$") is None)
for name in ("alpha", "beta", "gamma"):
    if not os.path.isfile(os.path.join(drawings, name + ".bmp")):
        fail("no output %s.bmp" % name)

# 6. The about box, from the Help menu by keys.
focus_main()
key("alt+h", "a")
about = wait_for("the about box", lambda: window_named(r"^About"))
check_tree("about box", about)
key("Escape")
wait_for("the about box to close", lambda: window_named(r"^About") is None)

# 7. The other mode by keys: its list page, then its options with Advanced open.
focus_main()
tab_to(named(pyatspi.ROLE_RADIO_BUTTON, "Image to SVG (Vectorize)"), "the Vectorize button")
key("space")
wait_for("the Vectorize mode checked", lambda: checked(find(MAIN, by(pyatspi.ROLE_RADIO_BUTTON,
                                                                        "Image to SVG (Vectorize)"))))
if checked(find(MAIN, by(pyatspi.ROLE_RADIO_BUTTON, "SVG to Image (Rasterize)"), showing_only=False)):
    fail("both mode buttons are checked")
check_tree("Vectorize list page", MAIN)
tab_to(lambda acc: safe(lambda: acc.getRole()) in (pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_PAGE_TAB),
       "the Vectorize page tabs")
key("Right")
advanced = wait_for("the Vectorize options", lambda: find(MAIN, by(pyatspi.ROLE_CHECK_BOX, "Advanced")) or find(
    MAIN, by(pyatspi.ROLE_TOGGLE_BUTTON, "Advanced")))
tab_to(lambda acc: (safe(lambda: acc.name, "") or "") == "Advanced", "Advanced")
if checked(advanced):
    fail("Advanced is checked while closed")
key("space")
wait_for("Advanced checked once open", lambda: checked(advanced))
check_tree("Vectorize options page (Advanced open)", MAIN)

# 8. Quit by keys.
key("ctrl+q")
try:
    code = app_process.wait(timeout=DEADLINE_S)
    if code != 0:
        fail("the program ended with %d" % code)
except subprocess.TimeoutExpired:
    app_process.kill()
    fail("Ctrl+Q did not end the program")
bus.terminate()

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("all checks passed")
