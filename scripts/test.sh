#!/usr/bin/env bash
# Builds Keylark and runs every test: once in the normal build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer. GUI tests run under a private X server (Xvfb), sound tests against a
# private PulseAudio server with a null sink. Installs the Debian packages it needs first.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)

scripts/install-deps.sh

# Qt and PulseAudio both want a private runtime directory.
runtime=$(mktemp -d /tmp/keylark-test-XXXXXX)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
export DBUS_SESSION_BUS_ADDRESS=disabled:
export QT_QPA_PLATFORMTHEME=

run_suite() {
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    local wrap=()
    [ -x "$root/scripts/with-pulse.sh" ] && wrap=("$root/scripts/with-pulse.sh")
    (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" "${wrap[@]}" \
        ctest --output-on-failure -j "$jobs" --timeout 600)
}

echo "== Build and test =="
run_suite build

echo "== Build and test with AddressSanitizer + UndefinedBehaviorSanitizer =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
run_suite build-asan -DKEYLARK_SANITIZE=ON
