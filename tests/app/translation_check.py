#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""The English translation against the sources, as lupdate reads them: every text of the program
(Tr(), tr(), QCoreApplication::translate()) is in the translation and translated, the translation
holds no text the sources no longer have, each translation keeps its source's places (%1 ...)
and no Chinese, and no Chinese text in the sources is left outside the translators' reach (a
Chinese window text that lupdate does not see would stay Chinese in the English windows). The
Chinese texts read as Chinese is written: full-width colons and commas after Chinese, no blank
before a per cent sign, except in the captions and displays that keep the punctuation the windows
were drawn with.

    translation_check.py LUPDATE TS SOURCE_LIST ROOT -- LUPDATE_OPTIONS...

ROOT is the source tree: its Chinese string literals are looked for in every C++ file of the
program (all but tests/ and bench/, and build trees), also in a folder that the source list
leaves out.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

lupdate, ts, source_list, source_root = sys.argv[1:5]
options = sys.argv[sys.argv.index("--") + 1:]
failures = []
CJK = re.compile("[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]")
PLACES = re.compile(r"%[1-9]")


def fail(message):
    failures.append(message)
    print("FAIL", message)


with tempfile.TemporaryDirectory() as work:
    copy = os.path.join(work, os.path.basename(ts))
    shutil.copy(ts, copy)
    run = subprocess.run([lupdate, *options, "@" + source_list, "-ts", copy],
                         capture_output=True, text=True, timeout=300)
    print(run.stdout, run.stderr)
    if run.returncode != 0:
        sys.exit("FAIL lupdate ended with %d" % run.returncode)
    # Anything lupdate says about a place in the sources (a tr() it cannot read, a class it
    # cannot place) is a text that may not reach the translation as written.
    for line in (run.stdout + run.stderr).splitlines():
        if re.match(r"\s*\S+:\d+: ", line) or "warning" in line.lower():
            fail("lupdate: " + line.strip())
    root = ET.parse(copy).getroot()

sources = set()
for context in root.iter("context"):
    name = context.findtext("name")
    for message in context.iter("message"):
        source = message.findtext("source") or ""
        translation = message.find("translation")
        kind = translation.get("type", "")
        if kind not in ("vanished", "obsolete"):
            sources.add(source)
        where = "%s: %r" % (name, source)
        if kind == "unfinished":
            fail("not translated (new in the sources): " + where)
        elif kind in ("vanished", "obsolete"):
            fail("no longer in the sources (remove it from the translation): " + where)
        text = translation.text or ""
        if kind == "" and not text.strip():
            fail("translated as nothing: " + where)
        if CJK.search(text):
            fail("Chinese left in the translation of %s: %r" % (where, text))
        if kind == "" and sorted(PLACES.findall(source)) != sorted(PLACES.findall(text)):
            fail("the places %s of %s are %s in its translation"
                 % (PLACES.findall(source), where, PLACES.findall(text)))

# The captions and displays of the main and the network window, and the printed header, keep
# the punctuation the windows were drawn with.
DRAWN = {"声音频率(Hz) :", "速度  (wpm) :", "间隔时间 (wpm) :", "分段 :", "本地 IP :", "端口 :",
         "远程 IP  :", "字符: %1", "已读数量:   %1", "重读字符:    %1", "日期 : ", "字符数量 : "}
HALF_WIDTH = re.compile("[\u3400-\u9fff\u3000-\u303f\uff00-\uffef] ?[,:;?!]")
BLANK_PERCENT = re.compile(r"[0-9] +%(?![1-9])")
for source in sorted(sources):
    if not CJK.search(source) or source in DRAWN:
        continue
    if HALF_WIDTH.search(source):
        fail("half-width punctuation after Chinese (use ，：；？！): %r" % source)
    if BLANK_PERCENT.search(source):
        fail("a blank before %%: %r" % source)

# Chinese string literals of the sources (adjacent literals joined) that are no translator's
# source text. Comments are left out; a literal that lupdate saw is in `sources`.
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
def program_sources():
    for top, dirs, files in os.walk(source_root):
        if top == source_root:
            dirs[:] = [d for d in dirs if d not in ("tests", "bench") and not d.startswith(".")]
        dirs[:] = [d for d in dirs
                   if not os.path.exists(os.path.join(top, d, "CMakeCache.txt"))]
        for f in files:
            if f.endswith((".cpp", ".h", ".cpp.in", ".h.in")):
                yield os.path.join(top, f)


listed = {os.path.realpath(p) for p in open(source_list, encoding="utf-8").read().split()}
for path in sorted(program_sources()):
    code = open(path, encoding="utf-8").read()
    # Comments go, but not a // inside a string literal.
    code = re.sub(r'"(?:[^"\\\n]|\\.)*"|//[^\n]*|/\*.*?\*/',
                  lambda m: m.group(0) if m.group(0).startswith('"') else " ", code, flags=re.S)
    pieces = []
    last_end = None
    for m in LITERAL.finditer(code):
        if last_end is not None and code[last_end:m.start()].strip() == "":
            pieces[-1] += m.group(1)
        else:
            pieces.append(m.group(1))
        last_end = m.end()
    for piece in pieces:
        text = piece.encode("utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
        if CJK.search(text) and (text not in sources or os.path.realpath(path) not in listed):
            fail("%s: Chinese text outside the translators' reach: %r" % (path, text))

print("%d texts checked" % len(sources))
sys.exit(1 if failures else 0)
