# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""Keying a running program from outside: key presses and releases through XTest at chosen
times, and the tones of the recording of the sink's monitor found and matched with them."""
import array
import math
import os
import statistics
import sys
import time

from Xlib import X, XK, display
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from copy_outside_common import RATE, Ear  # noqa: E402


class Keyboard:
    """XTest key events, each flushed to the X server at once; the time of each is taken as the
    server has it in hand (after the round trip of a sync)."""

    def __init__(self):
        self.display = display.Display()

    def code(self, name):
        return self.display.keysym_to_keycode(XK.string_to_keysym(name))

    def event(self, name, down):
        xtest.fake_input(self.display, X.KeyPress if down else X.KeyRelease, self.code(name))
        self.display.sync()
        return time.monotonic()

    def button(self, number, down):
        xtest.fake_input(self.display, X.ButtonPress if down else X.ButtonRelease, number)
        self.display.sync()
        return time.monotonic()


def sleep_until(t):
    while True:
        left = t - time.monotonic()
        if left <= 0:
            return
        time.sleep(min(left, 0.002) if left < 0.004 else left - 0.002)


def key_marks(keyboard, marks, key="space"):
    """Keys `marks` ([(down_after_s, held_s)], times from the start); returns the wall times of
    every press and release."""
    start = time.monotonic() + 0.2
    pressed = []
    for down_at, held in marks:
        sleep_until(start + down_at)
        down = keyboard.event(key, True)
        sleep_until(start + down_at + held)
        up = keyboard.event(key, False)
        pressed.append((down, up))
    return pressed


def paris_marks(text, dot, start=0.0):
    """The marks of `text` keyed exactly at a dot of `dot` seconds, from `start`."""
    table = {"a": ".-", "b": "-...", "c": "-.-.", "d": "-..", "e": ".", "f": "..-.", "g": "--.",
             "h": "....", "i": "..", "j": ".---", "k": "-.-", "l": ".-..", "m": "--", "n": "-.",
             "o": "---", "p": ".--.", "q": "--.-", "r": ".-.", "s": "...", "t": "-", "u": "..-",
             "v": "...-", "w": ".--", "x": "-..-", "y": "-.--", "z": "--..", "0": "-----",
             "1": ".----", "2": "..---", "3": "...--", "4": "....-", "5": ".....",
             "6": "-....", "7": "--...", "8": "---..", "9": "----.", ".": ".-.-.-",
             ",": "--..--", "?": "..--..", "/": "-..-.", "=": "-...-"}
    marks = []
    t = start
    for c in text:
        if c == " ":
            t += 4 * dot
            continue
        for e in table[c]:
            held = dot * (3 if e == "-" else 1)
            marks.append((t, held))
            t += held + dot
        t += 2 * dot
    return marks


def find_tones(samples, level, hold_frames=72):
    """Runs above `level`, joined across dips shorter than `hold_frames` (1.5 ms)."""
    tones = []
    start = last = None
    for i, v in enumerate(samples):
        if abs(v) >= level:
            if start is None:
                start = i
            elif i - last > hold_frames:
                tones.append((start, last + 1))
                start = i
            last = i
    if start is not None:
        tones.append((start, last + 1))
    return tones


def clicks(samples, tones, peak):
    """The tones that click: somewhere from just before their onset to the end of their fade, a
    step from one sample to the next half as large again as the sine's steepest (a jump in the
    wave, or a sine cut off in its middle), as (onset sample, where: "onset", "in" or "end", the
    step against the sine's steepest). The frequency is read from each tone's zero crossings."""
    clicked = []
    for a, b in tones:
        crossings = [i for i in range(a + 1, b) if (samples[i - 1] < 0) != (samples[i] < 0)]
        if len(crossings) < 3:
            continue
        hz = (len(crossings) - 1) / 2 / ((crossings[-1] - crossings[0]) / RATE)
        steepest = peak * 2 * math.pi * hz / RATE
        lo, hi = max(1, a - 3 * RATE // 1000), min(len(samples), b + 12 * RATE // 1000)
        jump, at = max((abs(samples[i] - samples[i - 1]), i) for i in range(lo, hi))
        if jump > 1.5 * steepest:
            where = "onset" if at < a + RATE // 1000 else "end" if at > b - RATE // 1000 else "in"
            clicked.append((a, where, round(jump / steepest, 2)))
    return clicked


def match(ear, pressed, tones):
    """For each press, the first tone that begins after the release before it and before the next
    press: the press-to-onset and release-to-end times [ms], or None for a press not heard. (The
    null sink renders a little ahead of the clock, so an onset can map a few ms before its
    press.)"""
    found = []
    j = 0
    for k, (down, up) in enumerate(pressed):
        since = ear.ms(pressed[k - 1][1]) * RATE / 1000 if k > 0 else 0
        until = ear.ms(pressed[k + 1][0]) * RATE / 1000 if k + 1 < len(pressed) else 1e18
        while j < len(tones) and tones[j][0] < since:
            j += 1
        if j < len(tones) and tones[j][0] < until:
            onset = tones[j][0] * 1000 / RATE - ear.ms(down)
            end = tones[j][1] * 1000 / RATE - ear.ms(up)
            found.append((onset, end))
            j += 1
        else:
            found.append(None)
    return found


def distribution(values):
    values = sorted(values)
    if not values:
        return {"n": 0}
    p95 = values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]
    return {"n": len(values), "median": statistics.median(values), "p95": p95,
            "max": values[-1], "min": values[0]}


def recorded(ear):
    with ear.lock:
        return array.array("h", ear.samples)
