#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""Keylark's render beside ebook2cw, in one run: the same practice text (random five-letter
groups, about an hour at 20 wpm) rendered by `keylark --render` and by ebook2cw at the same file
rate and codec, taking turns, each pair ROUNDS times. Reports per hour of audio the CPU time
(user + system of the process), the peak resident memory and the file's size and bit rate, the
median of the rounds, and keylark's CPU as a share of ebook2cw's.

    beside_ebook2cw.py KEYLARK [ROUNDS]      (bench/render/beside_ebook2cw.sh builds KEYLARK)

Pairs: Vorbis at 11 025 Hz and at 48 kHz (ebook2cw -O), and keylark's Opus at 48 kHz beside
ebook2cw's MP3 at 11 025 Hz (ebook2cw writes no Opus, keylark no MP3: a like for like of the
lossy format a user would pick). The machine is shared: compare the ratios within one run.
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile


def duration_s(path, known):
    if path.endswith(".mp3"):
        # sox reads no MP3 without libsox-fmt-mp3: ebook2cw keys the same audio into every format.
        return known["ebook2cw"]
    if path.endswith(".opus"):
        out = subprocess.run(["opusinfo", path], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if "Playback length:" in line:
                t = line.split("Playback length:")[1].strip()  # 71m:54.850s
                m, s = t.split("m:")
                return int(m) * 60 + float(s.rstrip("s"))
        raise SystemExit("opusinfo read no length of " + path)
    return float(subprocess.run(["soxi", "-D", path], capture_output=True, text=True).stdout)


def run(argv, stdin_path, cwd):
    with open(stdin_path, "rb") as text:
        p = subprocess.Popen(argv, stdin=text, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, cwd=cwd)
        _, status, usage = os.wait4(p.pid, 0)
    err = p.stderr.read().decode(errors="replace")
    p.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(" ".join(argv) + " failed: " + err)
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    keylark = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    work = tempfile.mkdtemp(prefix="keylark-beside-")
    random.seed(20)
    text = os.path.join(work, "text.txt")
    with open(text, "w") as f:
        f.write(" ".join("".join(random.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(5))
                         for _ in range(1200)))
    # ebook2cw reads its settings from ~/.ebook2cw: a home of its own, with none.
    env_home = os.path.join(work, "home")
    os.makedirs(os.path.join(env_home, ".ebook2cw"))
    open(os.path.join(env_home, ".ebook2cw", "ebook2cw.conf"), "w").close()
    os.environ["HOME"] = env_home

    pairs = [
        ("Vorbis 11025 Hz", ["--file-rate", "11025"], ".ogg", ["-O", "-s", "11025"], ".ogg"),
        ("Vorbis 48000 Hz", ["--file-rate", "48000"], ".ogg", ["-O", "-s", "48000"], ".ogg"),
        ("Opus 48 kHz / MP3 11025 Hz", [], ".opus", ["-s", "11025"], ".mp3"),
    ]
    known = {}
    print("%-28s %-8s %10s %9s %9s %9s" % ("pair", "program", "cpu_s/h", "rss_mib",
                                          "mib/h", "kbit/s"))
    for name, k_opts, k_ext, e_opts, e_ext in pairs:
        figures = {"keylark": [], "ebook2cw": []}
        for _ in range(rounds):
            out = os.path.join(work, "k" + k_ext)
            cpu, rss = run([keylark, "--render", out, "--wpm", "20", "--freq", "750",
                            "--volume", "100"] + k_opts, text, work)
            figures["keylark"].append((cpu, rss, out))
            cpu, rss = run(["ebook2cw", "-w", "20", "-f", "750", "-o", "e"] + e_opts, text, work)
            figures["ebook2cw"].append((cpu, rss, os.path.join(work, "e0000" + e_ext)))
        cpu_per_hour = {}
        for program, runs in figures.items():
            path = runs[-1][2]
            seconds = duration_s(path, known)
            known.setdefault(program, seconds)
            hours = seconds / 3600
            size = os.path.getsize(path)
            cpu = statistics.median(r[0] for r in runs) / hours
            rss = max(r[1] for r in runs) / 1024
            cpu_per_hour[program] = cpu
            print("%-28s %-8s %10.2f %9.1f %9.2f %9.1f" % (name, program, cpu, rss,
                                                         size / hours / 2**20,
                                                         size * 8 / (hours * 3600) / 1000))
        print("%-28s keylark's cpu per hour = %.2f x ebook2cw's" %
              ("", cpu_per_hour["keylark"] / cpu_per_hour["ebook2cw"]))
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
