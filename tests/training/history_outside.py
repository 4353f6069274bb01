#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""Drives the running program as a user with a screen reader would (AT-SPI to find and read the
controls, xdotool for clicks and keys), in one of two phases:

    history_outside.py play RESULT.json     two rounds of Koch lesson 3 played and copied, the
                                            rounds list read; then the program is asked to
                                            close (the question about the unsaved rounds
                                            answered "discard"), and what was shown written out
    history_outside.py check RESULT.json    the program started again: the copy window's lesson,
                                            and the progress window's figures as its tables
                                            give them to a screen reader, written out

The shell script compares the two."""
import json
import re
import subprocess
import sys
import time

import pyatspi

from copy_outside_common import click, fail, find, focus_window, frame, text_of, wait_for, xdo

PHASE, OUT = sys.argv[1], sys.argv[2]
CLOSER = sys.argv[3] if len(sys.argv) > 3 else None

main = wait_for("main window", lambda: frame("Keylark    2.03"))


def open_copy_window():
    click(find(main, "menu item", "随机内容"))
    item = wait_for("menu item 抄收练习", lambda: (lambda i: i if i and i.getState().contains(
        pyatspi.STATE_SHOWING) else None)(find(main, "menu item", "抄收练习")))
    click(item)
    copy = wait_for("window 抄收练习", lambda: frame("抄收练习"))
    focus_window("抄收练习")
    return copy


def cells(table):
    t = table.queryTable()
    return [[t.getAccessibleAt(r, c).name or text_of(t.getAccessibleAt(r, c))
             for c in range(t.nColumns)] for r in range(t.nRows)]


if PHASE == "play":
    # The main window at 40 wpm: short rounds.
    click(find(main, "text", "速度  (wpm) :"))
    xdo("key", "ctrl+a")
    xdo("type", "40")
    wait_for("spacing of 40", lambda: text_of(find(main, "text", "间隔时间 (wpm) :")) == "40")
    copy = open_copy_window()
    lesson = find(copy, "spin button", "课程")
    click(lesson)
    xdo("key", "ctrl+a")
    xdo("type", "3")
    xdo("key", "Tab")
    wait_for("lesson 3", lambda: lesson.queryValue().currentValue == 3)
    progress = find(copy, "text", "已发")
    rounds = find(copy, "list", "本次成绩")
    for n, typed in enumerate(["kmur kmur", "kkkk"], start=1):
        click(find(copy, "push button", "开始"))
        wait_for("round %d to start" % n, lambda: text_of(progress).startswith("已发："))
        click(find(copy, "text", "抄收"))
        xdo("type", "--delay", "60", typed)
        wait_for("two groups keyed",
                 lambda: int((re.match(r"已发：(\d+) · ", text_of(progress)) or [0, 0])[1]) >= 12,
                 60)
        click(find(copy, "push button", "停止"))
        wait_for("the copy to be wanted", lambda: text_of(progress).startswith("等待抄收完成"))
        click(find(copy, "push button", "完成"))
        wait_for("round %d listed" % n, lambda: rounds.childCount == n)
    listed = [r.name for r in rounds if r is not None]
    # Closed as a window manager closes it; the unsaved rounds' question answered "discard".
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Keylark    2.03"],
                         capture_output=True, text=True).stdout.split()
    subprocess.run([CLOSER, ids[0]], check=True)

    def discard():
        # The question is an alert of the program's; its "discard" button in Qt's Chinese.
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "keylark":
                continue
            for f in app:
                if f is None or f.getRoleName() != "alert":
                    continue
                for name in ("丢弃", "Discard"):
                    b = find(f, "push button", name)
                    if b is not None:
                        return b
                print("the question's buttons:", [b.name for b in pyatspi.utils.findAllDescendants(
                    f, lambda o: o is not None and o.getRoleName() == "push button")],
                    file=sys.stderr)
        return None
    click(wait_for("the question about the rounds not saved", discard))
    json.dump({"rounds": listed}, open(OUT, "w"), ensure_ascii=False)
else:
    copy = open_copy_window()
    lesson = find(copy, "spin button", "课程")
    figures = {"lesson": lesson.queryValue().currentValue}
    click(find(copy, "push button", "学习进度"))
    view = wait_for("window 学习进度", lambda: frame("学习进度"))
    for name in ("每日正确率", "速度变化", "每个字符的正确率"):
        table = wait_for("table " + name, lambda: find(view, "table", name + "（数据）"))
        figures[name] = cells(table)
    json.dump(figures, open(OUT, "w"), ensure_ascii=False)
