# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers

# Sourced by the benchmark scripts that play real sound, after they set $root: runs the calling
# script again inside a private PulseAudio server with a null sink (scripts/with-pulse.sh), and
# stops it with a failure when no such server could be started, so that nothing is measured on
# another server.
if [ -z "${KEYLARK_BENCH_INNER:-}" ]; then
    exec "$root/scripts/with-pulse.sh" env KEYLARK_BENCH_INNER=1 "$0" "$@"
fi
if [ -z "${KEYLARK_PULSE_PID:-}" ] || ! pactl info >/dev/null 2>&1; then
    echo "FAIL: no private PulseAudio server could be started; nothing was measured" >&2
    exit 1
fi
