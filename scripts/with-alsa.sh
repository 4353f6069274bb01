#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Runs a command with ALSA's "default" device made a private file device and no PulseAudio
# server to reach, so that the sound output plays to ALSA directly, as on a desktop without a
# sound server:
#
#   scripts/with-alsa.sh PACER BYTES_PER_SECOND CMD [ARGS...]
#
# PACER is the build's tests/alsa_pacer; every open of the device starts one, which takes the
# device's output at BYTES_PER_SECOND (96000 for 48 kHz mono S16, a device paced like a card;
# 0 for a device that does not pace) and appends it to $KEYLARK_ALSA_OUT. Each pacer appends its
# pid to $KEYLARK_ALSA_PIDS (one line per open; the process a test stops to stall "the device").
# The exit code is CMD's.
set -u
if [ $# -lt 3 ]; then
    echo "usage: $0 PACER BYTES_PER_SECOND CMD [ARGS...]" >&2
    exit 2
fi
pacer=$1
rate=$2
shift 2
dir=$(mktemp -d /tmp/keylark-alsa-XXXXXX) || exit 1
cleanup() {
    if [ -f "$dir/pids" ]; then
        while read -r p; do kill -CONT "$p" 2>/dev/null; done <"$dir/pids"
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
: >"$dir/out.raw"
cat >"$dir/asound.conf" <<CONF
pcm.!default {
    type file
    slave.pcm { type null }
    file "|exec $pacer $dir/out.raw $rate $dir/pids"
    format raw
}
CONF
export ALSA_CONFIG_PATH=$dir/asound.conf
export PULSE_SERVER=unix:$dir/no-server
export KEYLARK_ALSA_OUT=$dir/out.raw
export KEYLARK_ALSA_PIDS=$dir/pids
export KEYLARK_SOUND_SERVER=alsa
"$@"
exit $?
