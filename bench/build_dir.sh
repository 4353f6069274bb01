# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers

# Sourced by the benchmark scripts: where a benchmark builds by default. Outside the checkout,
# one directory per checkout and benchmark, so that two checkouts never share a CMake cache.
#
#   build=${OVERRIDE:-$(bench_build_dir NAME "$root")}
bench_build_dir() {
    local name=$1 checkout=$2
    printf '%s/keylark-build-%s-%s\n' "${TMPDIR:-/tmp}" "$name" \
        "$(printf %s "$checkout" | md5sum | cut -c1-8)"
}
