#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""One program's sidetone from outside: its keying window opened, its CPU while it stands open
and idle, then presses of the space bar (a straight key) through XTest at chosen times, matched
with the tones of the recording of the sink's monitor.

    sidetone_latency.py keylark|xcwcp PID RECORDING.raw   (prints one JSON line)"""
import json
import os
import random
import subprocess
import sys
import time

root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(root, "tests", "training"))
from copy_outside_common import RATE, Ear, fail, wait_for, xdo  # noqa: E402
from send_outside_common import (Keyboard, distribution, find_tones, key_marks,  # noqa: E402
                                 match, recorded)

PRESSES = int(os.environ.get("PRESSES", "60"))
IDLE_S = float(os.environ.get("IDLE_S", "10"))


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def window(pattern):
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                         capture_output=True, text=True).stdout.split()
    return ids[0] if ids else None


def open_keylark():
    import pyatspi
    from copy_outside_common import app, find
    main = wait_for("main window", lambda: window("^Keylark"))
    xdo("windowfocus", "--sync", main)
    item = wait_for("menu item 发报练习", lambda: find(app(), "menu item", "发报练习"))
    item.queryAction().doAction(0)
    win = wait_for("send window", lambda: window("^发报练习$"))
    xdo("windowfocus", "--sync", win)
    del pyatspi


def open_xcwcp():
    win = wait_for("xcwcp window", lambda: window("^xcwcp$"))
    xdo("windowfocus", "--sync", win)
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", win],
                         capture_output=True, text=True).stdout
    g = dict(line.split("=") for line in out.split())
    x, y = int(g["X"]), int(g["Y"])
    # Its mode box (the last mode: "Receive Keyed CW"), its start button, its text area.
    xdo("mousemove", "--sync", str(x + 130), str(y + 41), "click", "1")
    time.sleep(0.5)
    xdo("key", "End", "Return")
    time.sleep(0.3)
    xdo("mousemove", "--sync", str(x + 29), str(y + 41), "click", "1")
    time.sleep(0.3)
    xdo("mousemove", "--sync", str(x + 350), str(y + 200), "click", "1")
    time.sleep(0.3)


def main():
    program, pid, raw = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    ear = Ear(raw)
    wait_for("recording", lambda: ear.start is not None)
    (open_keylark if program == "keylark" else open_xcwcp)()
    time.sleep(1.5)
    # Open and idle.
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(IDLE_S)
    cpu = (cpu_seconds(pid) - c0) / (time.monotonic() - t0) * 100
    # A straight key: marks of 40 to 120 ms, spaces of 100 to 600 ms (some long enough for the
    # stream to rest), in an order of their own.
    rng = random.Random(31)
    marks, t = [], 0.0
    for _ in range(PRESSES):
        held = rng.uniform(0.04, 0.12)
        marks.append((t, held))
        t += held + (rng.uniform(0.1, 0.25) if rng.random() < 0.7 else rng.uniform(0.6, 1.2))
    start_sample = len(recorded(ear))
    pressed = key_marks(Keyboard(), marks)
    time.sleep(0.6)
    samples = recorded(ear)
    ear.done = True
    part = samples[start_sample:]
    peak = max((abs(v) for v in part), default=0)
    if peak == 0:
        fail(program + ": nothing was heard")
    tones = [(a + start_sample, b + start_sample) for a, b in find_tones(part, peak / 4)]
    found = match(ear, pressed, tones)
    heard = [f for f in found if f is not None]
    print(json.dumps({
        "program": program,
        "server": os.environ.get("KEYLARK_SOUND_SERVER", "?"),
        "presses": len(pressed),
        "not_heard": len(found) - len(heard),
        "not_heard_at": [k for k, f in enumerate(found) if f is None],
        "tones": len(tones),
        "onset_ms": distribution([f[0] for f in heard]),
        "end_ms": distribution([f[1] for f in heard]),
        "idle_cpu_percent": cpu,
    }))


if __name__ == "__main__":
    main()
