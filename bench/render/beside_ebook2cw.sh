#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# keylark --render beside ebook2cw (Debian's ebook2cw, installed for this comparison only), in one
# run: CPU per hour of audio, memory and file size at the same file rate and codec.
#
#   bench/render/beside_ebook2cw.sh [ROUNDS]   (default 3; KEYLARK_BUILD=dir to use a build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/build_dir.sh"
build=${KEYLARK_BUILD:-$(bench_build_dir bench "$root")}
for tool in ebook2cw soxi opusinfo; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install ebook2cw sox opus-tools)" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 6 --target keylark >/dev/null
exec taskset -c "$(( $(nproc) - 1 ))" python3 "$root/bench/render/beside_ebook2cw.py" \
    "$build/app/keylark" "${1:-3}"
