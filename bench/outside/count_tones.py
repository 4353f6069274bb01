#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""Counts the tones in a raw recording (signed 16-bit mono at 48 kHz) and prints their
lengths and where the last one ends: runs above a quarter of the recording's peak, holes under 1.5 ms bridged."""
import array
import sys

data = array.array("h", open(sys.argv[1], "rb").read())
peak = max((abs(v) for v in data), default=0)
if peak == 0:
    print("tones=0 lengths_ms= last_end_ms=0")
    sys.exit(0)
level = peak / 4
hold = int(48000 * 0.0015)
tones = []
start = last = None
for i, v in enumerate(data):
    if abs(v) >= level:
        if start is None:
            start = i
        elif i - last > hold:
            tones.append((start, last))
            start = i
        last = i
if start is not None:
    tones.append((start, last))
last_end_ms = tones[-1][1] / 48.0 if tones else 0
print("tones=%d lengths_ms=%s last_end_ms=%.0f" % (
    len(tones), ",".join("%.0f" % ((b - a) / 48.0) for a, b in tones), last_end_ms))
