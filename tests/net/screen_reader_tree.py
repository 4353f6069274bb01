# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers

"""The network window's AT-SPI tree, as a screen reader reads it: opened from the main menu's
"网络", its top level is a frame named by its caption, nothing in it is a frame without a name,
and every field has a name of its own (the two port fields say whose port they are). The main
window's fill-set length says what it counts."""

import sys
import time

import pyatspi

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def wait_for(find, what, seconds=10.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # the program is still coming up
            found = None
        if found is not None:
            return found
        time.sleep(0.1)
    sys.exit("FAIL: no " + what)


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "keylark":
            return app
    return None


def nodes(node):
    yield node
    for child in node:
        if child is not None:
            yield from nodes(child)


def first(node, role, name):
    for n in nodes(node):
        if n.getRoleName() == role and n.name == name:
            return n
    return None


def dump(node, depth=0):
    print("  " * depth + f"{node.getRoleName()} {node.name!r} {node.description!r}")
    for child in node:
        if child is not None:
            dump(child, depth + 1)


app = wait_for(program, "program on the accessibility bus")
menu_item = wait_for(lambda: first(app, "menu item", "网络"), 'menu item "网络"')
menu_item.queryAction().doAction(0)
window = wait_for(
    lambda: next((c for c in app if c is not None and c.name == "网络连通"), None),
    'window "网络连通"')
dump(window)

check(window.getRoleName() == "frame", "the window is a frame (it is a %s)" % window.getRoleName())
unnamed_frames = [n for n in nodes(window) if n.getRoleName() == "frame" and not n.name.strip()]
check(not unnamed_frames, "no frame without a name in the window")

fields = [n.name for n in nodes(window) if n.getRoleName() == "text"]
check(sorted(fields) == sorted(["接收器端口", "远程 IP  :", "发报端口", "发报"]),
      "the fields are named receiver port, remote IP, sender port, message: %s" % fields)
check(len(set(fields)) == len(fields), "no two fields share a name")

fill_length = wait_for(lambda: first(app, "label", "填充字符的长度"), "fill-set length label")
check(fill_length.description == "0",
      "the fill-set length is named for what it counts and tells the count (%r)"
      % fill_length.description)

sys.exit(1 if failures else 0)
