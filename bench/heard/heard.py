#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""What a listener hears and sees of the running program, against the rendered file.

  heard.py watch SINK FBFILE SECONDS OUT.json X,Y,W,H [READY_FILE]
      records SINK's monitor with parec (every chunk stamped with the monotonic clock as it
      arrives, about 5 ms apart; SINK file:PATH reads a file that a paced device writes, SINK
      pw:NAME records PipeWire's sink NAME through the graph with pw-record) and watches the
      region X,Y,W,H of the Xvfb screen file FBFILE (-fbdir) every 2 ms, for SECONDS; writes the
      tones found (frames), when their onsets and ends were heard, and the times the region
      changed.
      Touches READY_FILE once the null sink has woken up for the recorder.
  heard.py report OUT.json RENDER.wav CHAR_GAP_MS
      the tones of the recording against those of the file the program renders of the same
      text: the largest error of an onset, measured from the first (the rhythm), and for each
      character how long before its first tone the display changed.
"""
import array
import json
import mmap
import os
import struct
import subprocess
import sys
import threading
import time

RATE = 48000


def tones(samples, rate):
    """Onsets and ends [frames] of the runs above a quarter of the peak, 1.5 ms holes bridged."""
    peak = max((abs(v) for v in samples), default=0)
    if peak == 0:
        return []
    level = peak / 4
    hold = int(rate * 0.0015)
    found = []
    start = last = None
    for i, v in enumerate(samples):
        if abs(v) >= level:
            if start is None:
                start = i
            elif i - last > hold:
                found.append((start, last + 1))
                start = i
            last = i
    if start is not None:
        found.append((start, last + 1))
    return found


def watch(sink, fbfile, seconds, out, region, ready):
    x, y, w, h = (int(v) for v in region.split(","))
    data = bytearray()
    arrivals = []  # (monotonic ns, bytes recorded by then)
    stop = threading.Event()
    if sink.startswith("file:"):
        # A device paced like a card writes what it plays to this file as it plays it.
        rec = None
        path = sink[len("file:"):]

        def read():
            while not os.path.exists(path) and not stop.is_set():
                time.sleep(0.001)
            with open(path, "rb") as f:
                while not stop.is_set():
                    chunk = f.read(8192)
                    if not chunk:
                        time.sleep(0.001)
                        continue
                    data.extend(chunk)
                    arrivals.append((time.monotonic_ns(), len(data)))
    else:
        if sink.startswith("pw:"):
            # Recorded by PipeWire's graph itself, which plays on while its PulseAudio service
            # stands still.
            command = ["pw-record", "--target", sink[len("pw:"):], "-P",
                       "{ stream.capture.sink = true }", "--latency", "5ms", "--format", "s16",
                       "--rate", str(RATE), "--channels", "1", "-"]
            # At a real-time priority where that is allowed: on a busy machine a recorder at a
            # normal one misses cycles of the graph and loses their frames (2.7 ms each).
            if subprocess.call(["chrt", "-f", "20", "true"], stderr=subprocess.DEVNULL) == 0:
                command = ["chrt", "-f", "20"] + command
        else:
            command = ["parec", "-d", sink + ".monitor", "--latency-msec=5", "--format=s16le",
                       "--rate=%d" % RATE, "--channels=1", "--raw"]
        rec = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

        def read():
            fd = rec.stdout.fileno()
            while True:
                chunk = os.read(fd, 8192)
                if not chunk:
                    return
                data.extend(chunk)
                arrivals.append((time.monotonic_ns(), len(data)))

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    time.sleep(2.3)  # the null sink wakes up for its reader
    if ready:
        open(ready, "w").close()

    with open(fbfile, "rb") as f:
        fb = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    header_size, = struct.unpack(">I", fb[0:4])
    bytes_per_line, = struct.unpack(">I", fb[48:52])
    ncolors, = struct.unpack(">I", fb[76:80])
    base = header_size + ncolors * 12

    def region_now():
        return b"".join(fb[base + (y + r) * bytes_per_line + x * 4:
                           base + (y + r) * bytes_per_line + (x + w) * 4] for r in range(h))

    changes = []
    last = None
    end = time.monotonic_ns() + int(seconds * 1e9)
    while time.monotonic_ns() < end:
        now = region_now()
        if now != last:
            changes.append(time.monotonic_ns())
            last = now
        time.sleep(0.002)
    stop.set()
    if rec:
        rec.terminate()
    reader.join(timeout=2)
    samples = array.array("h", bytes(data[:len(data) // 2 * 2]))
    found = tones(samples, RATE)

    def heard_ns(frame):
        for t, n in arrivals:
            if n > frame * 2:
                return t
        return arrivals[-1][0] if arrivals else 0

    json.dump({"tones": [[a, b] for a, b in found],
               "onset_ns": [heard_ns(a) for a, _ in found],
               "end_ns": [heard_ns(b - 1) for _, b in found],
               "changes_ns": changes[1:]}, open(out, "w"))


def read_wav(path):
    """Rate, sample width and PCM bytes of a mono WAV file, plain or WAVE_FORMAT_EXTENSIBLE (as
    the program writes it; the wave module reads only the plain one)."""
    data = open(path, "rb").read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s: not a WAV file" % path)
    rate = width = None
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if kind == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            if tag != 1 or channels != 1:
                raise ValueError("%s: not mono PCM" % path)
            width = bits // 8
        elif kind == b"data":
            return rate, width, body
        at += 8 + size + (size & 1)
    raise ValueError("%s: no data" % path)


def report(out, render, char_gap_ms):
    seen = json.load(open(out))
    rate, width, raw = read_wav(render)
    if width == 2:
        samples = array.array("h", raw)
    else:
        samples = array.array("h", (((b - 128) << 8) for b in raw))
    model = [(a * RATE // rate, b * RATE // rate) for a, b in tones(samples, rate)]
    window = seen["tones"]
    n = min(len(model), len(window))
    errors = [abs((window[i][0] - window[0][0]) - (model[i][0] - model[0][0])) * 1000.0 / RATE
              for i in range(n)]
    print("tones: window %d, rendered %d" % (len(window), len(model)))
    print("largest onset error against the rendered file: %.3f ms" % max(errors, default=0))
    # A character's first tone follows a silence longer than an element gap.
    leads = []
    changes = seen["changes_ns"]
    for i, (onset_ns, (a, _)) in enumerate(zip(seen["onset_ns"], window)):
        if i > 0 and a - window[i - 1][1] < RATE * char_gap_ms * 0.8 / 1000:
            continue
        before = [c for c in changes if c <= onset_ns + 5_000_000]
        if before:
            leads.append((onset_ns - before[-1]) / 1e6)
    print("display change before each character's first tone [ms]: " +
          " ".join("%.0f" % v for v in leads))
    print("character gap: %d ms" % char_gap_ms)


if __name__ == "__main__":
    if sys.argv[1] == "watch":
        watch(sys.argv[2], sys.argv[3], float(sys.argv[4]), sys.argv[5], sys.argv[6],
              sys.argv[7] if len(sys.argv) > 7 else None)
    else:
        report(sys.argv[2], sys.argv[3], int(sys.argv[4]))
