#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The screen reader's benchmark of the practice text box: what one question of a screen reader
# costs at offsets spread over a large text, as a distribution per kind of question.
#
#   bench/accessible/run.sh [BYTES] [CALLS]      (defaults 2097152 and 200)
#
# Target: no question walks the text from its start, so no median grows with the text's size
# (compare a run at 1/16 of the size).
# Builds outside the source tree (KEYLARK_BENCH_BUILD=dir to choose where).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bytes=${1:-2097152}
calls=${2:-200}
. "$(cd "$here/.." && pwd)/build_dir.sh"
build=${KEYLARK_BENCH_BUILD:-$(bench_build_dir accessible-bench "$(cd "$here/../.." && pwd)")}

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 6 --target keylark_accessible_bench >/dev/null

. "$(cd "$here/../.." && pwd)/scripts/private_session.sh"
QT_QPA_PLATFORM=offscreen "$build/keylark_accessible_bench" "$bytes" "$calls"
