#!/usr/bin/python3
"""Drives the running program as a user with a screen reader would: finds the controls through
AT-SPI, clicks and types with xdotool. Sets the main window's speed, opens "抄收练习" from the
"随机内容" menu, starts a round of Koch lesson 1, types a copy while it plays, stops it after a
few groups and prints what the window shows as the result (one JSON object)."""
import json
import re
import subprocess
import sys
import time

import pyatspi

TYPED = sys.argv[1] if len(sys.argv) > 1 else "kmkmk mkmkm"

def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


def wait_for(what, probe, seconds=20.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = probe()
        except Exception:  # the tree changes under us while windows open
            found = None
        if found:
            return found
        time.sleep(0.1)
    fail("no " + what + " within %.0f s" % seconds)


def app():
    for a in pyatspi.Registry.getDesktop(0):
        if a and a.name == "keylark":
            return a
    return None


def find(root, role, name):
    def match(o):
        return o is not None and o.getRoleName() == role and o.name == name
    return pyatspi.utils.findDescendant(root, match, True)


def frame(name):
    a = app()
    if not a:
        return None
    for f in a:
        if f and f.getRoleName() == "frame" and f.name == name and \
                f.getState().contains(pyatspi.STATE_SHOWING):
            return f
    return None


def click(o):
    e = o.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdo("mousemove", "--sync", str(e.x + e.width // 2), str(e.y + e.height // 2), "click", "1")


def text_of(o):
    t = o.queryText()
    return t.getText(0, t.characterCount)


def focus_window(title):
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                         capture_output=True, text=True).stdout.split()
    if not ids:
        fail("no X window titled " + title)
    xdo("windowfocus", "--sync", ids[0])


main = wait_for("main window", lambda: frame("Keylark    2.03"))

# The main window's speed: 40 wpm (the spacing follows the speed).
speed = find(main, "text", "速度  (wpm) :")
click(speed)
xdo("key", "ctrl+a")
xdo("type", "40")
wait_for("spacing of 40", lambda: text_of(find(main, "text", "间隔时间 (wpm) :")) == "40")

# "随机内容" → "抄收练习".
click(find(main, "menu item", "随机内容"))
item = wait_for("menu item 抄收练习", lambda: (lambda i: i if i and i.getState().contains(
    pyatspi.STATE_SHOWING) else None)(find(main, "menu item", "抄收练习")))
click(item)
copy = wait_for("window 抄收练习", lambda: frame("抄收练习"))
focus_window("抄收练习")

lesson = find(copy, "spin button", "课程")
if lesson is None or lesson.queryValue().currentValue != 1:
    fail("the lesson field is not at lesson 1")
click(find(copy, "push button", "开始"))
progress = find(copy, "text", "已读数量")
wait_for("the round to start", lambda: text_of(progress).startswith("已读数量: "))

# The copy, typed while the round plays.
click(find(copy, "text", "抄收"))
xdo("type", "--delay", "120", TYPED)


def keyed():
    m = re.match(r"已读数量: (\d+) / (\d+)", text_of(progress))
    return int(m.group(1)) if m else 0


wait_for("four groups keyed", lambda: keyed() >= 24, 60)
click(find(copy, "push button", "停止"))
accuracy = find(copy, "text", "正确率")
wait_for("the accuracy", lambda: text_of(accuracy))

result = text_of(find(copy, "text", "结果"))
rounds = find(copy, "list", "本次成绩")
print(json.dumps({
    "accuracy": text_of(accuracy),
    "result": result,
    "rounds": [r.name for r in rounds if r is not None],
    "typed": TYPED,
}, ensure_ascii=False))
