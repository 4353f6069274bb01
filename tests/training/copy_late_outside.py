#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""A copier who lags, at the real program: sets the main window to 20 wpm with a spacing of 10,
starts a one-minute round of Koch lesson 1 in "抄收练习" and copies it by ear, from the
recording of the sink the program plays into, two groups behind what is heard: a character is
typed (xdotool) once twelve more have been heard after it. After the last character the rest is
typed at a copier's pace, and neither Enter nor "完成" is pressed: the round must wait for the
copy, say so, and score all of it once the grace after the last key is over. Prints what the
window showed and when (one JSON object).

    copy_late_outside.py RECORDING

RECORDING is the raw recording (48 kHz, 16-bit mono), as it grows."""
import json
import sys
import time

import pyatspi

from copy_outside_common import RATE, Ear, click, fail, find, focus_window, frame, text_of, \
    wait_for, xdo

ear = Ear(sys.argv[1])
main = wait_for("main window", lambda: frame("Keylark    2.03"))

speed = find(main, "text", "速度  (wpm) :")
click(speed)
xdo("key", "ctrl+a")
xdo("type", "20")
spacing = find(main, "text", "间隔时间 (wpm) :")
wait_for("spacing of 20", lambda: text_of(spacing) == "20")
click(spacing)
xdo("key", "ctrl+a")
xdo("type", "10")
wait_for("spacing of 10", lambda: text_of(spacing) == "10")

click(find(main, "menu item", "随机内容"))
item = wait_for("menu item 抄收练习", lambda: (lambda i: i if i and i.getState().contains(
    pyatspi.STATE_SHOWING) else None)(find(main, "menu item", "抄收练习")))
click(item)
copy = wait_for("window 抄收练习", lambda: frame("抄收练习"))
focus_window("抄收练习")
click(find(copy, "push button", "开始"))
progress = find(copy, "text", "已发")
wait_for("the round to start", lambda: text_of(progress).startswith("已发："))
click(find(copy, "text", "抄收"))


class Copier:
    """Decodes what is heard: tones over a quarter of the peak, a dash longer than 100 ms (a dot
    is 50), a character ended by 200 ms of silence (the element gap is 50, the character gap 300)
    and a group by 550 (the word gap is 400 + 300)."""

    def __init__(self):
        self.heard = []  # characters and blanks, as decoded
        self.scanned = 0
        self.tone_start = None
        self.last_loud = None
        self.elements = ""
        self.level = None

    def follow(self):
        with ear.lock:
            data = ear.samples[self.scanned:]
            base = self.scanned
            self.scanned = len(ear.samples)
        if self.level is None:
            peak = max((abs(v) for v in data), default=0)
            if peak < 1000:
                self.scanned = base  # nothing heard yet
                return
            self.level = peak / 4
        for k, v in enumerate(data):
            i = base + k
            if abs(v) >= self.level:
                if self.tone_start is None:
                    self.tone_start = i
                elif i - self.last_loud > 72:  # a dip of 1.5 ms is the waveform's own
                    self.end_tone()
                    self.tone_start = i
                self.last_loud = i
            elif self.last_loud is not None:
                silence = (i - self.last_loud) * 1000 / RATE
                if self.tone_start is not None and silence > 1.5:
                    self.end_tone()
                if self.elements and silence > 200:
                    self.heard.append({"-.-": "k", "--": "m"}.get(self.elements, "?"))
                    self.elements = ""
                if silence > 550 and self.heard and self.heard[-1] != " ":
                    self.heard.append(" ")

    def end_tone(self):
        ms = (self.last_loud - self.tone_start) * 1000 / RATE
        self.elements += "-" if ms > 100 else "."
        self.tone_start = None


copier = Copier()
accuracy = find(copy, "text", "正确率")
typed = ""
keys_after_end = 0
waiting_seen = None
end_heard_at = None
deadline = time.monotonic() + 120
while True:
    copier.follow()
    state = text_of(progress)
    if text_of(accuracy):
        fail("the round was scored before its copy was done (%s, %d characters typed)"
             % (text_of(accuracy), len(typed)))
    if time.monotonic() > deadline:
        fail("the window did not wait for the copy within 2 minutes (it shows %r)" % state)
    if state.startswith("等待抄收完成"):
        waiting_seen = state
        end_heard_at = time.monotonic()
        break
    # Two groups behind: a character is written once twelve more have been heard.
    while len(copier.heard) - len(typed) > 12:
        c = copier.heard[len(typed)]
        xdo("type", c)
        typed += c
    time.sleep(0.05)
# The round's end is heard; the rest is written at a copier's pace (the last character's
# silence has to pass before it is decoded).
time.sleep(0.6)
copier.follow()
for c in "".join(copier.heard)[len(typed):].rstrip(" "):
    xdo("type", c)
    typed += c
    keys_after_end += 1
    time.sleep(0.25)
    if not text_of(progress).startswith("等待抄收完成"):
        fail("the round was scored while the copy was still being written")
last_key_at = time.monotonic()
wait_for("the accuracy", lambda: text_of(accuracy), 130)
scored_at = time.monotonic()
ear.done = True
rounds = find(copy, "list", "本次成绩")
print(json.dumps({
    "accuracy": text_of(accuracy),
    "result": text_of(find(copy, "text", "结果")),
    "rounds": [r.name for r in rounds if r is not None],
    "typed": typed,
    "keys_after_end": keys_after_end,
    "waiting_shown": waiting_seen,
    "end_to_last_key_s": last_key_at - end_heard_at,
    "last_key_to_score_s": scored_at - last_key_at,
}, ensure_ascii=False))
