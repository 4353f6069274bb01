#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The group generator benchmark: "a-z 使用 aoa" in the shown main window under a private X
# server, from the menu command to the painted text box. Target: under 300 ms (median).
#
#   bench/practice/run.sh [RUNS]      (default 7)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$(cd "$(dirname "$0")/.." && pwd)/build_dir.sh"
build=${KEYLARK_BENCH_BUILD:-$(bench_build_dir practice-bench "$root")}

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 6 --target keylark_practice_bench >/dev/null

. "$(cd "$(dirname "$0")/../.." && pwd)/scripts/private_session.sh"

"$root/scripts/with-xvfb.sh" -s "-screen 0 1024x768x24" "$build/keylark_practice_bench" "${1:-7}"
