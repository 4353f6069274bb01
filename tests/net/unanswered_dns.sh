#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Runs a program in a network and mount namespace of its own whose name server never answers:
# /etc/resolv.conf there names 127.0.0.1, where the program itself binds UDP port 53, takes the
# queries and answers none (KEYLARK_UNANSWERED_DNS=1 tells it to). The system's own resolver
# set-up is left alone.
#
#   unanswered_dns.sh PROGRAM [ARGS...]
set -eu
if [ -z "${KEYLARK_UNANSWERED_DNS:-}" ]; then
    if [ "$(id -u)" != 0 ] || ! unshare -mn true 2>/dev/null; then
        echo "SKIP: a network namespace of its own needs root"
        exit 77
    fi
    exec unshare -mn env KEYLARK_UNANSWERED_DNS=1 "$0" "$@"
fi
ip link set lo up
conf=$(mktemp /tmp/keylark-resolv-XXXXXX)
trap 'rm -f "$conf"' EXIT
# Slow to give up by itself: 30 s a try, so that the program's own bound is what ends the wait.
printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:2\n' >"$conf"
mount --bind "$conf" /etc/resolv.conf
"$@"
