#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""Holds a late copier's round (copy_late_outside.py) against what was typed and recorded: all
that was typed, the part after the round's end included, is what was scored; the round waited
for the copy, said so, and scored it only once the grace after the last key was over; the round
lasted its minute (within one group); and the speeds the list states are those of the recording
by the PARIS standard.

    copy_late_check.py RESULT_JSON RECORDING"""
import array
import json
import re
import sys

RATE = 48000
result = json.load(open(sys.argv[1]))
data = array.array("h", open(sys.argv[2], "rb").read())
failures = []

lines = result["result"].splitlines()
sent = "".join(l[len("已发："):] for l in lines if l.startswith("已发："))
copied = "".join(l[len("抄收："):] for l in lines if l.startswith("抄收："))
keyed = sent.replace("_", "").strip()
print("accuracy:", result["accuracy"], "| rounds:", result["rounds"])
print("sent:  ", sent)
print("copied:", copied)
print("typed after the end: %d characters in %.1f s; scored %.1f s after the last key; shown: %s"
      % (result["keys_after_end"], result["end_to_last_key_s"], result["last_key_to_score_s"],
         result["waiting_shown"]))

# What was typed, late part and all, is what was scored.
if copied.replace("_", "").strip() != result["typed"].strip():
    failures.append("the copy scored is %r, typed %r" % (copied, result["typed"]))
if result["keys_after_end"] < 6:
    failures.append("only %d characters were typed after the end" % result["keys_after_end"])
if not re.fullmatch(r"等待抄收完成：\d+ 秒", result["waiting_shown"] or ""):
    failures.append("the window showed %r while it waited" % result["waiting_shown"])
# Scored once the grace (3 s at least, two groups of about 3.5 s and 2 s here) after the last
# key was over, not before, and not long after.
if not 2.9 <= result["last_key_to_score_s"] <= 15:
    failures.append("scored %.1f s after the last key" % result["last_key_to_score_s"])

# The tones heard: runs above a quarter of the peak, dips under 1.5 ms bridged.
peak = max((abs(v) for v in data), default=0)
tones = []  # (start, end) [ms]
start = last = None
for i, v in enumerate(data):
    if abs(v) >= peak / 4:
        if start is None:
            start = i
        elif i - last > 72:
            tones.append((start * 1000 / RATE, last * 1000 / RATE))
            start = i
        last = i
if start is not None:
    tones.append((start * 1000 / RATE, last * 1000 / RATE))
# Characters: tones less than 200 ms apart (the element gap is 50 ms, the character gap 300).
chars = []
for s, e in tones:
    if chars and s - chars[-1][1] < 200:
        chars[-1][1] = e
    else:
        chars.append([s, e])
code = {"k": "-.-", "m": "--"}
heard = "".join(keyed.split())
print("characters heard: %d, sent: %d" % (len(chars), len(heard)))
if len(chars) != len(heard):
    failures.append("%d characters heard, the result says %d were sent" % (len(chars), len(heard)))
elif keyed == result["typed"].strip() and result["accuracy"] != "100.0%":
    failures.append("a copy of all that was sent scored %s" % result["accuracy"])

# The round's time: from the character gap before the first tone (300 ms at a spacing of 10)
# to the end of the word gap after the last (400 ms).
if chars and keyed:
    keyed_ms = chars[-1][1] - chars[0][0] + 300 + 400
    groups = len(keyed.split())
    group_ms = keyed_ms / groups
    print("keyed %.1f s in %d groups (%.2f s a group)" % (keyed_ms / 1000, groups, group_ms / 1000))
    if abs(keyed_ms - 60000) > group_ms:
        failures.append("a round of one minute keyed %.1f s" % (keyed_ms / 1000))
    # The PARIS standard: a dot 1 unit, a dash 3, the gap in a character 1, between characters
    # 3, a word space 7 (here a blank adds 4 to the next character's gap); 50 units a word.
    def units(c):
        return sum(1 if e == "." else 3 for e in code[c]) + len(code[c]) - 1
    element_units = sum(units(c) for c in heard)
    all_units = sum(3 + units(c) if c != " " else 4 for c in keyed + " ")
    element_ms = sum(e - s for s, e in chars)
    character_wpm = 1200 * element_units / element_ms
    overall_wpm = 1200 * all_units / keyed_ms
    print("recorded: %.1f wpm character, %.1f overall (PARIS)" % (character_wpm, overall_wpm))
    m = re.search(r"(\d+)/(\d+) wpm（PARIS ([\d.]+)/([\d.]+)）", result["rounds"][0])
    if not m or m.group(1, 2) != ("20", "10"):
        failures.append("the round's line %r does not state 20/10 and its PARIS speeds"
                        % result["rounds"][0])
    else:
        listed_character, listed_overall = float(m.group(3)), float(m.group(4))
        if abs(listed_character - character_wpm) > 0.02 * character_wpm:
            failures.append("listed %.1f wpm character, recorded %.1f" % (listed_character,
                                                                            character_wpm))
        if abs(listed_overall - overall_wpm) > 0.02 * overall_wpm:
            failures.append("listed %.1f wpm overall, recorded %.1f" % (listed_overall,
                                                                          overall_wpm))
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
