#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""The program under a screen reader's listener, from outside: a client of the accessibility bus
registers for text changes and caret moves as a screen reader does to echo typing, the user
types into the practice text box (real keys through the X server), edits and runs a generator;
the program must stay up and every change must arrive with the text it made.

    screen_reader_check.py PROGRAM      (under tests/ui/with_accessibility_bus.sh)
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

program = sys.argv[1]
env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
proc = subprocess.Popen([program], env=env)
changes = []  # (kind, position, length, text) of the practice text box
carets = []
failures = []
memo = None


def fail(message):
    failures.append(message)
    pyatspi.Registry.stop()


def on_text_changed(event):
    if memo is not None and event.source == memo:
        kind = event.type.minor or str(event.type).split(":")[-1]
        changes.append((kind, event.detail1, event.detail2, event.any_data))


def on_caret_moved(event):
    if memo is not None and event.source == memo:
        carets.append(event.detail1)


def find(node, wanted, depth=0):
    if node is None or depth > 30:
        return None
    try:
        if wanted(node):
            return node
        for i in range(node.childCount):
            found = find(node.getChildAtIndex(i), wanted, depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == proc.pid:
                return app
        except Exception:
            pass
    return None


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=20)


def centre(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x + box.width // 2, box.y + box.height // 2


def memo_text():
    t = memo.queryText()
    return t.getText(0, t.characterCount)


def spin(seconds):
    """Lets the bus deliver events for a while."""
    loop = GLib.MainLoop()
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()


def alive():
    return proc.poll() is None


def run():
    global memo
    pyatspi.Registry.registerEventListener(on_text_changed, "object:text-changed")
    pyatspi.Registry.registerEventListener(on_caret_moved, "object:text-caret-moved")
    deadline = time.monotonic() + 30
    app = None
    while time.monotonic() < deadline and alive():
        app = application()
        if app is not None:
            memo = find(app, lambda n: n.getRole() == pyatspi.ROLE_TEXT
                        and n.getState().contains(pyatspi.STATE_MULTI_LINE))
            if memo is not None:
                break
        spin(0.2)
    if memo is None:
        return "the practice text box never showed on the accessibility bus"

    # Into the box: a click, then keys, as a user types them.
    xdo("mousemove", "--sync", *map(str, centre(memo)), "click", "1")
    spin(0.5)
    start = len(changes)
    xdo("type", "--delay", "60", "cq de")
    spin(1.0)
    if not alive():
        return "the program died while typing was heard (exit %s)" % proc.returncode
    typed = [c for c in changes[start:] if c[0] == "insert"]
    if [(c[1], c[3]) for c in typed] != [(i, ch) for i, ch in enumerate("cq de")]:
        return "typing was told as %r" % (changes[start:],)
    if memo_text() != "cq de":
        return "the box reads %r" % memo_text()
    if not carets or carets[-1] != 5:
        return "the caret moves were %r" % carets

    # A deletion and an undo.
    start = len(changes)
    xdo("key", "--delay", "60", "BackSpace", "ctrl+z")
    spin(1.0)
    if changes[start:] != [("delete", 4, 1, "e"), ("insert", 4, 1, "e")]:
        return "backspace and undo were told as %r" % (changes[start:],)

    # A generator (a button pressed through the bus, as a screen reader user does).
    button = find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "a - z")
    if button is None:
        return "no a - z button"
    start = len(changes)
    button.queryAction().doAction(0)
    spin(1.0)
    if not alive():
        return "the program died on a generator (exit %s)" % proc.returncode
    text = memo_text()
    told = changes[start:]
    deleted = "".join(c[3] for c in told if c[0] == "delete")
    inserted = "".join(c[3] for c in told if c[0] == "insert")
    if not text or "cq de".find(deleted) != 0 or not text.endswith(inserted) or not inserted:
        return "the generator's text %r was told as %r" % (text[:40], told[:4])
    return None


try:
    message = run()
finally:
    alive_at_end = alive()
    if alive_at_end:
        proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()

if message is not None or failures:
    print("FAIL:", message or "", *failures)
    sys.exit(1)
print("PASS: %d text changes and %d caret moves heard" % (len(changes), len(carets)))
