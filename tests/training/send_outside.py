#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""Send practice from outside (tests/training/send_outside.sh runs it): the window opened from
the menu through AT-SPI, a round started, its target read, then keyed with XTest at chosen times:
the space bar as a straight key, the Right key as the dash paddle, the space bar held long with X's
auto-repeat on. The round is finished; the decoded text and the score are read through AT-SPI
and the tones of the recording held against the presses.

    send_outside.py RECORDING.raw   (prints what it read and saw, exits 1 on a failure)"""
import os
import subprocess
import sys
import time

import pyatspi
from Xlib import X

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from copy_outside_common import Ear, app, fail, find, text_of, wait_for, xdo  # noqa: E402
from send_outside_common import (Keyboard, clicks, distribution, find_tones, key_marks,  # noqa: E402
                                 match, paris_marks, recorded, sleep_until)

DOT = 0.08  # [s]: 15 wpm, the window's speed field set to it


def window(pattern):
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                         capture_output=True, text=True).stdout.split()
    return ids[0] if ids else None


def press(name):
    """A button through AT-SPI's action: no pointer, no keys that the window would key with."""
    def probe():
        b = find(send, "push button", name)
        return b if b and b.getState().contains(pyatspi.STATE_ENABLED) else None
    wait_for("enabled button " + name, probe).queryAction().doAction(0)


def text(role, name):
    return text_of(wait_for(role + " " + name, lambda: find(send, role, name)))


ear = Ear(sys.argv[1])
wait_for("recording", lambda: ear.start is not None)
keyboard = Keyboard()
main = wait_for("main window", lambda: window("^Keylark"))
xdo("windowfocus", "--sync", main)
wait_for("menu item 发报练习", lambda: find(app(), "menu item", "发报练习")).queryAction().doAction(0)
win = wait_for("send window", lambda: window("^发报练习$"))
send = wait_for("send frame", lambda: find(app(), "frame", "发报练习"))
speed = wait_for("speed field", lambda: find(send, "spin button", "速度 (wpm)"))
speed.queryValue().currentValue = 15.0
press("开始")
target = wait_for("target", lambda: text("text", "目标").strip())
print("target:", target)
xdo("windowfocus", "--sync", win)
time.sleep(0.5)

failures = []
# The target with the straight key, exactly at 15 wpm.
start = len(recorded(ear))
pressed = key_marks(keyboard, paris_marks(target, DOT))
# Two dashes from the dash paddle ("m"): held from the first dash until the second has begun
# (the keyer keys each whole). The release may come as late as the second dash and the space
# after it last (300 ms more) and still end it: a busy machine's late events are not an element.
time.sleep(1.0)
t0 = time.monotonic()
keyboard.event("Right", True)
sleep_until(t0 + 4 * DOT + 0.01)
keyboard.event("Right", False)
time.sleep(1.0)
# The space bar held for 1.2 s with X's auto-repeat on: one mark, a "t".
keyboard.display.change_keyboard_control(auto_repeat_mode=X.AutoRepeatModeOn)
if keyboard.display.get_keyboard_control().global_auto_repeat != X.AutoRepeatModeOn:
    fail("X's auto-repeat could not be turned on")
key_marks(keyboard, [(0, 1.2)])
time.sleep(1.5)
press("完成")
time.sleep(0.5)
sent = text("text", "已发送")
accuracy = text("text", "正确率")
result = text("text", "结果")
print("sent:", repr(sent), "| accuracy:", accuracy)

expected = target + " m t "
if sent != expected:
    failures.append("decoded %r, keyed %r" % (sent, expected))
# The score counts the target against all that was sent: the extra "m t" are insertions.
if not accuracy.endswith("%"):
    failures.append("accuracy reads %r" % accuracy)
if "wpm" not in result or "划点比" not in result:
    failures.append("the result shows no timing: %r" % result[:200])

samples = recorded(ear)
peak = max((abs(v) for v in samples[start:]), default=0)
if peak == 0:
    fail("nothing was heard")
tones = [(a + start, b + start) for a, b in find_tones(samples[start:], peak / 4)]
found = match(ear, pressed, tones)
if os.environ.get("SEND_DEBUG"):
    print([((b - a) / 48.0, (tones[i + 1][0] - b) / 48.0 if i + 1 < len(tones) else 0)
           for i, (a, b) in enumerate(tones)], file=sys.stderr)
heard = [f for f in found if f is not None]
onsets = distribution([f[0] for f in heard])
ends = distribution([f[1] for f in heard])
print("presses %d, heard %d; press->onset ms %s; release->end ms %s" %
      (len(pressed), len(heard), onsets, ends))
if len(heard) != len(pressed):
    failures.append("%d presses not heard" % (len(pressed) - len(heard)))
# Every tone follows its press at once (the sidetone's buffer and the recorder's few ms; on a
# loaded two-core machine a few tens of ms more), and the tones are as many as the marks keyed:
# the straight key's, two dashes and one long mark.
late = [round(f[0]) for f in heard if f[0] > 60]
if late:
    failures.append("tones heard late after their presses: %s ms" % late)
expected_tones = len(pressed) + 2 + 1
if len(tones) != expected_tones:
    failures.append("%d tones recorded, %d keyed" % (len(tones), expected_tones))
# The long mark is one tone about as long as the key was held.
long_tone = max(tones, key=lambda t: t[1] - t[0])
if abs((long_tone[1] - long_tone[0]) / 48.0 - 1200) > 60:
    failures.append("the held key sounds %.0f ms" % ((long_tone[1] - long_tone[0]) / 48.0))
# Every mark begins at the sine's zero and ends with its fade: no click.
clicked = clicks(samples, tones, peak)
if clicked:
    failures.append("tones that click (sample, jump against the sine's steepest): %s" % clicked)
if failures:
    fail("; ".join(failures))
print("OK")
