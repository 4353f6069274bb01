#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Builds Keylark and runs every test: once in the normal build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the threaded tests (ctest label "threaded") once more under
# ThreadSanitizer. Warnings are errors here. The window tests run on Qt's offscreen platform (a
# test that needs a real X server starts its own with scripts/with-xvfb.sh); the sound tests play to a
# private PulseAudio server with a null sink, and those that judge a recording of a real server
# also to a private PipeWire graph (scripts/with-pipewire.sh, started by their ctest entries). Installs the Debian packages it needs first.
#
#   KEYLARK_BUILD_ROOT=dir   where the build directories go (default: the source tree)
#   KEYLARK_JOBS=n           parallel compile and test jobs (default: the number of cores)
set -euo pipefail

cd "$(dirname "$0")/.."
root=$PWD
builds=${KEYLARK_BUILD_ROOT:-$root}
jobs=${KEYLARK_JOBS:-$(nproc 2>/dev/null || echo 2)}

scripts/install-deps.sh

. scripts/private_session.sh

configure_and_build() {
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
        -DKEYLARK_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

run_ctest() {
    local dir=$1
    shift
    (cd "$dir" && "$root/scripts/with-pulse.sh" ctest --output-on-failure -j "$jobs" --timeout 600 "$@")
}

echo "== Build and test =="
configure_and_build "$builds/build"
run_ctest "$builds/build"

echo "== Build and test with AddressSanitizer + UndefinedBehaviorSanitizer =="
(
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
    configure_and_build "$builds/build-asan" -DKEYLARK_SANITIZE=ON
    run_ctest "$builds/build-asan"
)

echo "== Threaded tests with ThreadSanitizer =="
threaded=$(cd "$builds/build" && ctest -N -L threaded | sed -n 's/^Total Tests: //p')
if [ "${threaded:-0}" -eq 0 ]; then
    echo "No test carries the label \"threaded\" yet: nothing to run under ThreadSanitizer."
else
    (
        # ThreadSanitizer reads its suppressions as the test starts, also in the test that drops
        # to an unprivileged user: a copy that every user can read, wherever the checkout is.
        supp=$(mktemp /tmp/keylark-tsan-XXXXXX.supp)
        trap 'rm -f "$supp"' EXIT
        cp "$root/scripts/tsan.supp" "$supp"
        chmod 644 "$supp"
        export TSAN_OPTIONS="suppressions=$supp halt_on_error=1 second_deadlock_stack=1"
        configure_and_build "$builds/build-tsan" -DKEYLARK_TSAN=ON
        run_ctest "$builds/build-tsan" -L threaded --no-tests=error
    )
fi
