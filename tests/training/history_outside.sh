#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The history from outside: the real program under its own X server, session bus, accessibility
# bus and sound server, with a history folder of its own (XDG_DATA_HOME). Two rounds of Koch
# lesson 3 are played and copied through XTest and the program is closed; started again, the
# copy window is at lesson 3, and the progress window's tables, read through AT-SPI, hold the two
# rounds as the rounds list showed them (their PARIS speeds, their characters sent and copied
# right, one day of two rounds).
#
#   history_outside.sh KEYLARK X_CLOSE_WINDOW
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
keylark=$1
closer=$2

if [ -z "${KEYLARK_HISTORY_X:-}" ]; then
    command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }
    command -v dbus-run-session >/dev/null || { echo "SKIP: no dbus-run-session"; exit 77; }
    exec env KEYLARK_HISTORY_X=1 "$root/scripts/with-xvfb.sh" -s "-screen 0 1280x1024x24" \
        dbus-run-session -- "$0" "$@"
fi
if [ -z "${KEYLARK_HISTORY_PULSE:-}" ]; then
    exec env KEYLARK_HISTORY_PULSE=1 "$root/scripts/with-pulse.sh" "$0" "$@"
fi
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "SKIP: no at-spi-bus-launcher"; exit 77; }
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "SKIP: no python3-pyatspi"; exit 77; }

work=$(mktemp -d /tmp/keylark-history-XXXXXX)
chmod 700 "$work"
bus="" app=""
cleanup() {
    for p in $app $bus; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$launcher" --launch-immediately 2>/dev/null &
bus=$!

start() {
    (
        export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=
        export XDG_RUNTIME_DIR=$work XDG_DATA_HOME=$work/data
        exec "$keylark"
    ) 2>>"$work/keylark.err" &
    app=$!
}

start
if ! /usr/bin/python3 "$here/history_outside.py" play "$work/played.json" "$closer"; then
    cat "$work/keylark.err" >&2
    exit 1
fi
for _ in $(seq 100); do
    [ -d "/proc/$app" ] && ! grep -q ') Z ' "/proc/$app/stat" 2>/dev/null || break
    sleep 0.1
done
if [ -d "/proc/$app" ] && ! grep -q ') Z ' "/proc/$app/stat"; then
    echo "FAIL: the program did not close" >&2
    exit 1
fi
wait "$app" 2>/dev/null
app=""
[ -f "$work/data/keylark/history.sqlite3" ] || { echo "FAIL: no history file"; exit 1; }

start
if ! /usr/bin/python3 "$here/history_outside.py" check "$work/checked.json"; then
    cat "$work/keylark.err" >&2
    exit 1
fi

exec /usr/bin/python3 - "$work/played.json" "$work/checked.json" <<'PY'
import json, re, sys

played = json.load(open(sys.argv[1]))
checked = json.load(open(sys.argv[2]))
print("rounds listed:", *played["rounds"], sep="\n  ")
print("after the restart:", json.dumps(checked, ensure_ascii=False))
failures = []
if checked["lesson"] != 3:
    failures.append("the copy window opened at lesson %s, not 3" % checked["lesson"])
# "第 1 轮  Koch 第 3 课  40/40 wpm（PARIS 47.1/45.3）  正确率 60.0%（9/15）"
pattern = re.compile(r"第 (\d) 轮  Koch 第 3 课  40/40 wpm（PARIS ([\d.]+)/([\d.]+)）  "
                     r"正确率 [\d.]+%（(\d+)/(\d+)）")
listed = [pattern.fullmatch(r) for r in played["rounds"]]
if len(listed) != 2 or not all(listed):
    failures.append("the rounds listed read %r" % played["rounds"])
else:
    speeds = checked["速度变化"]
    if [(s[2], s[1]) for s in speeds] != [(m.group(2), m.group(3)) for m in listed]:
        failures.append("speeds %r, the rounds listed %r" %
                        (speeds, [(m.group(2), m.group(3)) for m in listed]))
    characters = checked["每个字符的正确率"]
    sent = sum(int(c[1]) for c in characters)
    right = sum(int(c[2]) for c in characters)
    if (right, sent) != (sum(int(m.group(4)) for m in listed), sum(int(m.group(5)) for m in listed)):
        failures.append("characters %d of %d right, the rounds listed %r" %
                        (right, sent, [(m.group(4), m.group(5)) for m in listed]))
    if set(c[0] for c in characters) - set("kmur"):
        failures.append("characters not of lesson 3: %r" % characters)
    days = checked["每日正确率"]
    if len(days) != 1 or days[0][1] != "2":
        failures.append("the days read %r" % days)
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
PY
