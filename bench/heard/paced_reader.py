#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""Takes 16-bit mono samples at 48 kHz from the standard input at the pace a card plays them
(96 000 bytes a second, 10 ms at a time) and appends each block to the file named, as taken."""
import fcntl
import sys
import time

# The pipe holds a page at most (21 ms), not 64 KiB: a card holds no more than its own buffer.
F_SETPIPE_SZ = 1031
try:
    fcntl.fcntl(sys.stdin.fileno(), F_SETPIPE_SZ, 4096)
except OSError:
    pass
out = open(sys.argv[1], "wb")
start = None
taken = 0
while True:
    block = sys.stdin.buffer.read(960)
    if not block:
        break
    if start is None:
        start = time.monotonic()
    out.write(block)
    out.flush()
    taken += len(block)
    ahead = start + taken / 96000 - time.monotonic()
    if ahead > 0:
        time.sleep(ahead)
