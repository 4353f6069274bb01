# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers

# Sourced by the benchmark scripts that play real sound, after they set $root: runs the calling
# script again inside a private sound server with a null sink, and stops it with a failure when
# no such server could be started, so that nothing is measured on another server. SERVER picks
# it: pulse (PulseAudio, scripts/with-pulse.sh, the default) or pipewire (PipeWire and its
# PulseAudio service, scripts/with-pipewire.sh).
if [ -z "${KEYLARK_BENCH_INNER:-}" ]; then
    case "${SERVER:-pulse}" in
        pulse) exec "$root/scripts/with-pulse.sh" env KEYLARK_BENCH_INNER=1 "$0" "$@" ;;
        pipewire) exec "$root/scripts/with-pipewire.sh" env KEYLARK_BENCH_INNER=1 "$0" "$@" ;;
        *) echo "FAIL: SERVER is pulse or pipewire, not ${SERVER}" >&2; exit 64 ;;
    esac
fi
if [ -z "${KEYLARK_PULSE_PID:-}" ] || ! pactl info >/dev/null 2>&1; then
    echo "FAIL: no private ${SERVER:-pulse} server could be started; nothing was measured" >&2
    exit 1
fi
