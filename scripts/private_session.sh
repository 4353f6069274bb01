# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers

# Sourced by the scripts that start the program or its tests: a private runtime directory (Qt
# and PulseAudio both want one; removed on exit), no session bus and no desktop platform theme,
# so that a run depends on nothing of the desktop it is started from.
runtime=$(mktemp -d /tmp/keylark-session-XXXXXX)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
export DBUS_SESSION_BUS_ADDRESS=disabled:
export QT_QPA_PLATFORMTHEME=
