#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Builds the Keylark program (not the tests) and starts it; arguments go to the program
# (scripts/run.sh --help). Installs the Debian packages it needs first.
set -euo pipefail

cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build-run -j "$(nproc 2>/dev/null || echo 2)" --target keylark
exec build-run/app/keylark "$@"
