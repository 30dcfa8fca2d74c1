#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the running program's main window through the accessibility bus, as a screen reader
does, and drives it with real X input (xdotool); prints one line per check and exits 1 when one
fails.

Usage: read_accessible.py <file name>...   (the names of the entries the list must show, in order)
DISPLAY and the session bus must be those of the program.
"""
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

expected = sys.argv[1:]
failures = 0


def check(ok, what):
    global failures
    print(("ok      " if ok else "FAILED  ") + what, flush=True)
    if not ok:
        failures += 1


def wait(condition, seconds=20):
    """Polls until condition() is true (events are delivered meanwhile); its last value."""
    end = time.time() + seconds
    value = condition()
    while not value and time.time() < end:
        GLib.MainContext.default().iteration(False)
        time.sleep(0.05)
        value = condition()
    return value


def children(obj):
    return [obj.get_child_at_index(i) for i in range(obj.get_child_count())]


def find(obj, match, depth=0):
    """The first object under obj (itself included) for which match() holds."""
    try:
        if match(obj):
            return obj
        if depth > 25 or obj.get_state_set().contains(Atspi.StateType.MANAGES_DESCENDANTS):
            return None
        for child in children(obj):
            found = child and find(child, match, depth + 1)
            if found:
                return found
    except GLib.Error:
        pass
    return None


def find_all(obj, match, depth=0, found=None):
    found = [] if found is None else found
    try:
        if match(obj):
            found.append(obj)
        if depth <= 25 and not obj.get_state_set().contains(Atspi.StateType.MANAGES_DESCENDANTS):
            for child in children(obj):
                if child:
                    find_all(child, match, depth + 1, found)
    except GLib.Error:
        pass
    return found


def has(obj, state):
    return obj.get_state_set().contains(state)


def role_and_name(role, name):
    return lambda o: o.get_role() == role and o.get_name() == name


def focused(app):
    return find(app, lambda o: has(o, Atspi.StateType.FOCUSED))


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)
    time.sleep(0.3)


def window_titled(title):
    """The ids of the visible windows whose title matches."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                          capture_output=True, text=True).stdout.split()


def press_in(title, key):
    """Presses a key in the window of that title: without a window manager the keyboard
    follows the pointer."""
    found = window_titled(title)
    if found:
        xdotool("mousemove", "--window", found[0], "20", "20")
    xdotool("key", key)


def program():
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app and app.get_name() == "rodivivaz":
            return app
    return None


app = wait(program)
check(app is not None, "the program is on the accessibility bus")
if not app:
    sys.exit(1)
grid = wait(lambda: find(app, role_and_name(Atspi.Role.LIST, "List of Image Files to Convert")))
check(grid is not None, 'a list named "List of Image Files to Convert"')
if not grid:
    sys.exit(1)
wait(lambda: grid.get_child_count() == len(expected))
check(grid.get_child_count() == len(expected),
      "the list has %d entries (%d)" % (len(expected), grid.get_child_count()))
entries = children(grid)
names = [entry.get_name() for entry in entries]
check(names == expected, "the entries are named by their files: %s" % names)
check(all(e.get_role() == Atspi.Role.LIST_ITEM for e in entries), "each entry is a list item")
check(all(has(e, Atspi.StateType.SELECTABLE) and has(e, Atspi.StateType.SHOWING)
          for e in entries), "each entry is selectable and showing")
check("Selection" in grid.get_interfaces() and grid.get_n_selected_children() == 0,
      "the list has the selection interface, nothing selected")

# Selected in the window, with the real pointer, where the entries say they are.
def centre(entry):
    box = entry.get_extents(Atspi.CoordType.SCREEN)
    return str(box.x + box.width // 2), str(box.y + box.height // 2)


events = []
listener = Atspi.EventListener.new(lambda event: events.append(
    (event.type, event.source.get_name() if event.source else None)))
for kind in ("object:state-changed:focused", "object:active-descendant-changed",
             "object:selection-changed"):
    listener.register(kind)
xdotool("mousemove", *centre(entries[1]))
xdotool("click", "1")
xdotool("mousemove", *centre(entries[3]))
xdotool("keydown", "ctrl")
xdotool("click", "1")
xdotool("keyup", "ctrl")
wait(lambda: has(entries[3], Atspi.StateType.SELECTED))
selected = [i for i, e in enumerate(entries) if has(e, Atspi.StateType.SELECTED)]
check(selected == [1, 3], "clicking entry 1 and Ctrl+clicking entry 3 selects them: %s" % selected)
check(grid.get_n_selected_children() == 2
      and grid.get_selected_child(1).get_name() == expected[3],
      "the selection interface says the same")
check(has(entries[3], Atspi.StateType.FOCUSED), "entry 3 has the keyboard focus")
xdotool("key", "Right")
wait(lambda: has(entries[4], Atspi.StateType.FOCUSED))
check(has(entries[4], Atspi.StateType.FOCUSED) and not has(entries[3], Atspi.StateType.FOCUSED),
      "Right moves the focus to entry 4")
selected = [i for i, e in enumerate(entries) if has(e, Atspi.StateType.SELECTED)]
check(selected == [4], "and selects it alone: %s" % selected)
wait(lambda: ("object:active-descendant-changed", "List of Image Files to Convert") in events
     and any(kind == "object:selection-changed" for kind, _ in events), 5)
check(("object:active-descendant-changed", "List of Image Files to Convert") in events,
      "the list reported its active entry")
check(("object:state-changed:focused", expected[4]) in events,
      "entry 4 reported that it has the focus")
check(any(kind == "object:selection-changed" for kind, _ in events),
      "the list reported its selection changing")

# The fields' names, and what the labels label.
texts = {o.get_name() for o in find_all(app, lambda o: o.get_role() == Atspi.Role.TEXT)}
for name in ("Size factor", "Width", "Height", "Watermark text", "Watermark image", "Alignment",
             "Output Folder"):
    check(name in texts, 'a text field named "%s"' % name)
check(find(app, role_and_name(Atspi.Role.PUSH_BUTTON, "Start Converting")) is not None,
      'the start button is named "Start Converting"')
for name in ("Photo Frames", "Screen Grabber"):
    check(find(app, role_and_name(Atspi.Role.LINK, name)) is not None, 'a link "%s"' % name)
for text in ("(0.1-10)", "x"):
    labels = find_all(app, role_and_name(Atspi.Role.LABEL, text))
    targets = [t.get_name() for label in labels for r in label.get_relation_set()
               if r.get_relation_type() == Atspi.RelationType.LABEL_FOR
               for t in (r.get_target(k) for k in range(r.get_n_targets()))]
    check(labels and not targets, '"%s" labels nothing (%s)' % (text, targets))

# Tab follows the screen: the tools, both links, the list, then the settings.
seen = []
for _ in range(14):
    xdotool("key", "Tab")
    now = focused(app)
    seen.append(now.get_name() if now else "")
order = ["Add", "Photo Frames", "Screen Grabber", "List of Image Files to Convert"]
check(any(seen[i:i + len(order)] == order for i in range(len(seen))),
      "Tab goes %s: %s" % (" > ".join(order), seen))

# A link opens by the keyboard: Tab onto it and press Enter.
for _ in range(20):
    now = focused(app)
    if now and now.get_name() == "Photo Frames":
        break
    xdotool("key", "Tab")
xdotool("key", "Return")
print("pressed Enter on the link", flush=True)

# The activate action previews the entry.
check(entries[2].get_n_actions() == 1 and entries[2].get_action_name(0) == "activate",
      'each entry has the action "activate"')
entries[2].do_action(0)
check(bool(wait(lambda: window_titled("^Preview$"))), "activating entry 2 opens its preview")
selected = [i for i, e in enumerate(entries) if has(e, Atspi.StateType.SELECTED)]
check(selected == [2], "entry 2 alone is selected for it: %s" % selected)
press_in("^Preview$", "Escape")
check(wait(lambda: not window_titled("^Preview$")), "Escape closes the preview")

listener.deregister("object:state-changed:focused")
sys.exit(1 if failures else 0)
