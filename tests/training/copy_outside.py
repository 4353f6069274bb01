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
import json
import re
import sys
import time

import pyatspi

from copy_outside_common import RATE, Ear, click, fail, find, focus_window, frame, text_of, \
    wait_for, xdo

TYPED = sys.argv[1]
RECORDING = sys.argv[2]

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
    m = re.match(r"已发：(\d+) · ", text_of(progress))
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
# The round is scored when the copy is done: the window says it waits, "完成" says it is done.
wait_for("the window to wait for the copy", lambda: text_of(progress).startswith("等待抄收完成"))
click(find(copy, "push button", "完成"))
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
