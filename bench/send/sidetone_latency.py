#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""The programs' sidetones from outside, one after the other in one recording of the sink's
monitor (so that its mapping to wall time is the same for both): each program started, its
keying window opened, its CPU measured while it stands open and idle, then the space bar (a
straight key) pressed through XTest at chosen times, the presses matched with the tones.

    sidetone_latency.py RECORDING.raw WORKDIR KEYLARK   (prints one JSON line per program)"""
import json
import os
import random
import subprocess
import sys
import time

root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(root, "tests", "training"))
from copy_outside_common import RATE, Ear, fail, wait_for, xdo  # noqa: E402
from send_outside_common import (Keyboard, clicks, distribution, find_tones, key_marks,  # noqa: E402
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


def sink_latency_ms():
    """The null sink's latency as its server reports it ("Latency: N usec"): the sink renders that
    far ahead of what it plays, and its monitor delivers the samples as they are rendered."""
    out = subprocess.run(["pactl", "list", "sinks"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("Latency:"):
            return float(line.split()[1]) / 1000
    return None


def start(program, work, keylark):
    env = dict(os.environ, XDG_RUNTIME_DIR=work, QT_QPA_PLATFORMTHEME="")
    if program == "keylark":
        env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        argv = [keylark]
    else:
        argv = ["xcwcp", "-s", "p"]
    log = open(os.path.join(work, program + ".log"), "w")
    return subprocess.Popen(argv, env=env, stdout=log, stderr=log)


def measure(program, process, ear, keyboard):
    (open_keylark if program == "keylark" else open_xcwcp)()
    time.sleep(1.5)
    # Open and idle.
    c0, t0 = cpu_seconds(process.pid), time.monotonic()
    time.sleep(IDLE_S)
    cpu = (cpu_seconds(process.pid) - c0) / (time.monotonic() - t0) * 100
    # A straight key: marks of 40 to 120 ms, spaces of 100 to 250 ms and some of 0.6 to 1.2 s
    # (long enough for a stream to rest), the same for each program.
    rng = random.Random(31)
    marks, t = [], 0.0
    for _ in range(PRESSES):
        held = rng.uniform(0.04, 0.12)
        marks.append((t, held))
        t += held + (rng.uniform(0.1, 0.25) if rng.random() < 0.7 else rng.uniform(0.6, 1.2))
    start_sample = len(recorded(ear))
    pressed = key_marks(keyboard, marks[: len(marks) // 2])
    latency = sink_latency_ms()
    pressed += key_marks(keyboard, [(t - marks[len(marks) // 2][0], h)
                                    for t, h in marks[len(marks) // 2:]])
    time.sleep(0.6)
    part = recorded(ear)[start_sample:]
    peak = max((abs(v) for v in part), default=0)
    if peak == 0:
        fail(program + ": nothing was heard")
    tones = [(a + start_sample, b + start_sample) for a, b in find_tones(part, peak / 4)]
    found = match(ear, pressed, tones)
    clicked = clicks(recorded(ear), tones, peak)
    heard = [f for f in found if f is not None]
    return {
        "program": program,
        "server": os.environ.get("KEYLARK_SOUND_SERVER", "?"),
        "presses": len(pressed),
        "not_heard": len(found) - len(heard),
        "not_heard_at": [k for k, f in enumerate(found) if f is None],
        "tones": len(tones),
        "clicks": len(clicked),
        "clicked": clicked,
        "onset_ms": distribution([f[0] for f in heard]),
        "end_ms": distribution([f[1] for f in heard]),
        "idle_cpu_percent": cpu,
        "sink_latency_ms": latency,
    }


def main():
    raw, work, keylark = sys.argv[1:4]
    ear = Ear(raw)
    wait_for("recording", lambda: ear.start is not None)
    # Held for the whole run: the X server resets when its last client goes.
    keyboard = Keyboard()
    for program in ("keylark", "xcwcp"):
        process = start(program, work, keylark)
        try:
            time.sleep(2)
            print(json.dumps(measure(program, process, ear, keyboard)), flush=True)
        finally:
            process.kill()
            process.wait()
        time.sleep(1)
    ear.done = True


if __name__ == "__main__":
    main()
