# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""What the tests that drive the running program share: the controls found through AT-SPI,
clicks and keys through xdotool, and the ear that follows the recording of the program's sink."""
import array
import subprocess
import sys
import threading
import time

import pyatspi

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
