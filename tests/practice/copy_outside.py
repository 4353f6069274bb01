#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""Drives the running program as a user with a screen reader would: finds the controls through
AT-SPI, clicks and types with xdotool. Sets the main window's speed, opens "抄收练习" from the
"随机内容" menu, starts a round of Koch lesson 1, types a copy while it plays, stops it after a
few groups, at the start of a character heard in the recording, and prints what the window
shows as the result and where the stop click landed on the recording (one JSON object).

    copy_outside.py TYPED RECORDING

RECORDING is the raw recording (48 kHz, 16-bit mono) of the sink the program plays into, as it
grows."""
import array
import json
import re
import subprocess
import sys
import threading
import time

import pyatspi

TYPED = sys.argv[1]
RECORDING = sys.argv[2]
RATE = 48000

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


class Ear:
    """Follows the recording as it grows, and maps wall time to its samples: the sink plays in
    real time, so every look at the file bounds the wall time of its first sample from above
    (the data can only come late); the least bound is the mapping."""

    def __init__(self, path):
        self.samples = array.array("h")
        self.start = None  # monotonic time of the recording's first sample
        self.lock = threading.Lock()
        self.done = False
        self.thread = threading.Thread(target=self.follow, args=(path,), daemon=True)
        self.thread.start()

    def follow(self, path):
        pending = b""
        with open(path, "rb") as f:
            while not self.done:
                data = f.read()
                now = time.monotonic()
                if data:
                    pending += data
                    whole = len(pending) // 2 * 2
                    with self.lock:
                        self.samples.frombytes(pending[:whole])
                        pending = pending[whole:]
                        bound = now - len(self.samples) / RATE
                        self.start = bound if self.start is None else min(self.start, bound)
                time.sleep(0.002)

    def ms(self, t):
        """The place [ms] in the recording that wall time t stands for."""
        return (t - self.start) * 1000.0

    def peak(self):
        with self.lock:
            return max((abs(v) for v in self.samples), default=0)

    def next_character_onset(self, after, level):
        """The first character onset (a tone reaching `level` after 60 ms or more of silence)
        in the recording at or after sample `after`, or None; and how far the search got."""
        with self.lock:
            data = self.samples[max(after - 3000, 0):]
            base = len(self.samples) - len(data)
        last_loud = None
        for k, v in enumerate(data):
            if abs(v) >= level:
                i = base + k
                if i >= after and (last_loud is None or i - last_loud > 60 * RATE // 1000):
                    return i, i + 1
                last_loud = i
        return None, max(base + len(data) - 1, after)


ear = Ear(RECORDING)
main = wait_for("main window", lambda: frame("Keylark    2.03"))

# The main window's speed: 20 wpm (the spacing follows the speed).
speed = find(main, "text", "速度  (wpm) :")
click(speed)
xdo("key", "ctrl+a")
xdo("type", "20")
wait_for("spacing of 20", lambda: text_of(find(main, "text", "间隔时间 (wpm) :")) == "20")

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
progress = find(copy, "text", "已发")
wait_for("the round to start", lambda: text_of(progress).startswith("已发："))

# The copy, typed while the round plays.
click(find(copy, "text", "抄收"))
xdo("type", "--delay", "120", TYPED)


def keyed():
    m = re.match(r"已发：(\d+) / (\d+)", text_of(progress))
    return int(m.group(1)) if m else 0


# The count follows what is heard: once it says four groups, the stop is clicked as the next
# character begins to be heard, at most 130 ms into it (the recorder's data comes in blocks of
# 100 ms): a "k" lasts 450 ms, an "m" 350, and the one after it begins 150 ms later.
wait_for("four groups keyed", lambda: keyed() >= 24, 60)
stop = find(copy, "push button", "停止")
e = stop.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
xdo("mousemove", "--sync", str(e.x + e.width // 2), str(e.y + e.height // 2))
level = ear.peak() / 4
searched = len(ear.samples)
deadline = time.monotonic() + 10
while True:
    if time.monotonic() > deadline:
        fail("no character began to be heard within 10 s of the fourth group")
    onset, searched = ear.next_character_onset(searched, level)
    if onset is not None and ear.ms(time.monotonic()) - onset * 1000.0 / RATE <= 130:
        break
    time.sleep(0.002)
before = time.monotonic()
xdo("click", "1")
after = time.monotonic()
accuracy = find(copy, "text", "正确率")
wait_for("the accuracy", lambda: text_of(accuracy))

result = text_of(find(copy, "text", "结果"))
rounds = find(copy, "list", "本次成绩")
ear.done = True
print(json.dumps({
    "accuracy": text_of(accuracy),
    "result": result,
    "rounds": [r.name for r in rounds if r is not None],
    "typed": TYPED,
    # Where the stop click landed in the recording [ms]: between the moments before and after
    # xdotool sent it.
    "stop_from_ms": ear.ms(before),
    "stop_to_ms": ear.ms(after),
    "stop_aimed_at_ms": onset * 1000.0 / RATE,
}, ensure_ascii=False))
