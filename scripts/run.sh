#!/usr/bin/env bash
# Builds Keylark and starts it. Installs the Debian packages it needs first.
set -euo pipefail

cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
if [ ! -x build/app/keylark ]; then
    echo "Keylark has no window yet: only the keying engine is built. Run scripts/test.sh to test it."
    exit 0
fi
exec build/app/keylark
