#!/usr/bin/env bash
# Runs a command as on a desktop with a screen reader: a private session bus, the accessibility
# bus on it, an X server of its own, and Qt's bridge to that bus switched on.
#   with_accessibility_bus.sh COMMAND [ARGS...]
set -euo pipefail
if [ -z "${KEYLARK_ACCESSIBILITY_BUS:-}" ]; then
    export KEYLARK_ACCESSIBILITY_BUS=1
    exec dbus-run-session -- "$0" "$@"
fi
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
trap 'kill "$launcher" 2>/dev/null; wait "$launcher" 2>/dev/null || true' EXIT
# The bus is there once the launcher answers for its address.
for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1; then
        break
    fi
    sleep 0.05
done
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
