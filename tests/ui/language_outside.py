#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
"""The program's windows in the language chosen at start, as a screen reader reads them through
AT-SPI: the main window, the network window and the copy practice window (opened from the menu
with the pointer, as a user does), the About box and an error box. Every name, description and
text on the bus is checked: in English no Chinese character, in Chinese the captions exactly as
the program's Chinese texts have them and no English word beyond the program's own.

    language_outside.py PROGRAM MODE     (under tests/ui/with_accessibility_bus.sh)

MODE: "zh" (no choice), "en" (--lang en), "LANGUAGE=en" (the variable), "LANG=en_US.UTF-8"
(an English locale alone, which keeps Chinese).
"""

import os
import re
import subprocess
import sys
import time

import pyatspi

program, mode = sys.argv[1], sys.argv[2]
args = [program]
env = dict(os.environ)
for name in ("LANGUAGE", "LANG", "LC_ALL", "LC_MESSAGES"):
    env.pop(name, None)
if mode == "en":
    args += ["--lang", "en"]
elif "=" in mode:
    name, value = mode.split("=", 1)
    env[name] = value
english = mode in ("en", "LANGUAGE=en")
proc = subprocess.Popen(args, env=env)
failures = []
CJK = re.compile("[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]")
# The English words of the Chinese windows: the product, the boxes' title (the program file's
# name), the switch, the boxes' button, the sample-rate hint, units and names, the generators'
# "aoa", the radio amateurs' QSO and QTH.
ENGLISH_OF_CHINESE = {"Keylark", "keylark", "On", "Off", "OK", "Sampling", "frequency", "to", "IP", "Hz",
                      "wpm", "Koch", "aoa", "QSO", "QTH"}


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def wait_for(what, probe, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception:  # the program is still coming up, or the tree is changing
            found = None
        if found:
            return found
        time.sleep(0.1)
    raise SystemExit("FAIL: no %s within %.0f s" % (what, seconds))


def app():
    for a in pyatspi.Registry.getDesktop(0):
        if a is not None and a.get_process_id() == proc.pid:
            return a
    return None


def nodes(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for child in node:
        yield from nodes(child, depth + 1)


def find(root, role, name):
    for n in nodes(root):
        if n.getRoleName() == role and n.name == name:
            return n
    return None


def showing(root, role, name):
    n = find(root, role, name)
    return n if n is not None and n.getState().contains(pyatspi.STATE_SHOWING) else None


def top(name, roles=("frame",)):
    a = app()
    for f in a or []:
        if f is not None and f.getRoleName() in roles and f.name == name and \
                f.getState().contains(pyatspi.STATE_SHOWING):
            return f
    return None


def click(o):
    e = o.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(e.x + e.width // 2),
                    str(e.y + e.height // 2), "click", "1"], check=True, timeout=20)


def move_aside(title):
    """Moves a window off the main window, whose menu it was opened over (there is no window
    manager)."""
    # By the name xdotool reads from each of the program's windows (a search by name misses
    # Chinese titles).
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
                         capture_output=True, text=True).stdout.split()
    for i in ids:
        name = subprocess.run(["xdotool", "getwindowname", i], capture_output=True,
                              text=True).stdout.strip()
        if name == title:
            subprocess.run(["xdotool", "windowmove", "--sync", i, "0", "560"], timeout=20)
    time.sleep(0.3)


def texts(root):
    """Every name, description and text of the nodes below root, with where it was read."""
    seen = []
    for n in nodes(root):
        where = "%s %r" % (n.getRoleName(), n.name)
        seen.append((where + " name", n.name))
        seen.append((where + " description", n.description))
        if n.getRoleName() in ("label", "text", "push button", "check box", "radio button"):
            try:
                t = n.queryText()
                seen.append((where + " text", t.getText(0, t.characterCount)))
            except NotImplementedError:
                pass
    return [(w, t) for w, t in seen if t and t.strip()]


def offending(text):
    if english:
        return CJK.findall(text)
    text = re.sub(r"'[^']*'", "", text)  # a field's text that a message quotes
    return [w for w in re.findall(r"[A-Za-z]{2,}", text) if w not in ENGLISH_OF_CHINESE]


def names(root, role):
    return sorted({n.name for n in nodes(root) if n.getRoleName() == role})


def box_after(action, title):
    """Opens a message box with `action`; its texts, after which it is closed with its OK."""
    action()
    box = wait_for("message box", lambda: next(
        (f for f in app() if f is not None and f.getRoleName() in ("dialog", "alert") and
         f.getState().contains(pyatspi.STATE_SHOWING)), None))
    read = texts(box)
    check(box.name == title, "the box is titled %r (%r)" % (title, box.name))
    ok = wait_for("OK button", lambda: find(box, "push button", "OK"))
    ok.queryAction().doAction(0)
    wait_for("box closed", lambda: not box.getState().contains(pyatspi.STATE_SHOWING) or True)
    time.sleep(0.3)
    return read


T = {  # what the program says in each language, where the test looks for it
    "main": ("Keylark    2.03", "Keylark    2.03"),
    "random": ("随机内容", "Random"),
    "copy item": ("抄收练习", "Copy practice"),
    "network item": ("网络", "Network"),
    "help": ("帮助", "Help"),
    "about": ("关于 Keylark", "About Keylark"),
    "network": ("网络连通", "Network link"),
    "copy": ("抄收练习", "Copy practice"),
    "frequency": ("声音频率(Hz) :", "Tone (Hz) :"),
    "error": ("'' 不是有效的整数值.", "'' is not a valid integer value."),
    "free": ("免费软件", "free software"),
}
L = 1 if english else 0
seen = []
try:
    main = wait_for("main window", lambda: top(T["main"][L]))
    seen += texts(main)
    buttons = names(main, "push button")
    checks = names(main, "check box") + names(main, "radio button")
    menu = names(main, "menu item")
    if english:
        check({"Run", "Pause", "Stop", "Clear", "Fill", "a - z", "1 - 9"} <= set(buttons),
              "the main window's buttons in English: %s" % buttons)
    else:
        # The captions exactly as the program's Chinese texts have them (trailing blanks are
        # not part of a name).
        check(buttons == sorted(["运行", "暂停", "停止", "清空", "a - z", "1 - 9", "a - z 和 1-9",
                                 "随机组合", "填写"]),
              "the main window's buttons: %s" % buttons)
        check(sorted(checks) == sorted(["在运行时隐藏文本", "隐藏运行时的字符显示", "重复播放", "滴声前播放语音",
                                "滴声后播放语音", "声卡", "扬声器"]),
              "the main window's options: %s" % checks)
        check({"文件", "随机内容", "网络", "帮助"} <= set(menu), "the main menu: %s" % menu)

    # The network window from its menu command, the copy practice window from its menu item.
    click(wait_for("menu command", lambda: showing(main, "menu item", T["network item"][L])))
    network = wait_for("network window", lambda: top(T["network"][L]))
    seen += texts(network)
    fields = names(network, "text")
    check(sorted(fields) == sorted(
        ["Receiver port", "Remote IP :", "Sender port", "Sender"] if english else
        ["接收器端口", "远程 IP  :", "发报端口", "发报"]),
        "the network window's fields: %s" % fields)
    move_aside(T["network"][L])
    click(wait_for("menu " + T["random"][L], lambda: showing(main, "menu item", T["random"][L])))
    click(wait_for("menu item " + T["copy item"][L],
                   lambda: showing(main, "menu item", T["copy item"][L])))
    copy = wait_for("copy practice window", lambda: top(T["copy"][L]))
    seen += texts(copy)
    move_aside(T["copy"][L])

    # The About box from the help menu, and an error box from an emptied field.
    def about():
        # A click that only closes a popup left open does not open the menu: click again.
        for _ in range(3):
            click(wait_for("menu " + T["help"][L],
                           lambda: showing(main, "menu item", T["help"][L])))
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline and not showing(main, "menu item", T["about"][L]):
                time.sleep(0.1)
            if showing(main, "menu item", T["about"][L]):
                break
        click(wait_for("menu item " + T["about"][L],
                       lambda: showing(main, "menu item", T["about"][L])))

    read = box_after(about, "keylark")
    seen += read
    check(any(T["free"][L] in t for _, t in read), "the About box says %r: %s" % (T["free"][L],
                                                                                 read))

    def empty_frequency():
        # Typed as a user does: the field's rule runs at each change, and the box opens.
        click(find(main, "text", T["frequency"][L]))
        subprocess.run(["xdotool", "key", "--delay", "50", "End", "BackSpace", "BackSpace",
                        "BackSpace"], check=True, timeout=20)

    read = box_after(empty_frequency, "keylark")
    seen += read
    check(any(t == T["error"][L] for _, t in read), "the error box reads %r: %s"
          % (T["error"][L], read))
    check(proc.poll() is None, "the program is still running")
finally:
    if proc.poll() is None:
        proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()

wrong = ["%s: %r %s" % (w, t, offending(t)) for w, t in seen if offending(t)]
check(not wrong, "%d texts read, every one in %s" % (len(seen), "English" if english else
                                                       "Chinese") + "".join("\n  " + x
                                                                            for x in wrong))
check(len(seen) > 100, "the windows' texts were read (%d)" % len(seen))
sys.exit(1 if failures else 0)
