#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Runs a command with no sound server and ALSA's "default" device taking samples at a card's
# pace (48 kHz, 16-bit mono): a file plugin feeding a reader that takes 96 000 bytes a second and
# writes what it takes to $KEYLARK_ALSA_RECORDING (its own directory unless set), as it takes it.
#
#   bench/heard/with-paced-alsa.sh CMD [ARGS...]
set -u

here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d /tmp/keylark-alsa-XXXXXX) || exit 1
chmod 700 "$dir"
trap 'rm -rf "$dir"' EXIT
export KEYLARK_ALSA_RECORDING=${KEYLARK_ALSA_RECORDING:-$dir/played.raw}
cat >"$dir/asound.conf" <<CONF
pcm.!default {
    type file
    slave.pcm { type null }
    file "|/usr/bin/python3 $here/paced_reader.py $KEYLARK_ALSA_RECORDING"
    format raw
}
CONF
# No PulseAudio server answers: the program's output falls back to ALSA.
export ALSA_CONFIG_PATH=$dir/asound.conf XDG_RUNTIME_DIR=$dir PULSE_SERVER=unix:$dir/none
"$@"
