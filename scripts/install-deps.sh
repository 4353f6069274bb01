#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Installs the Debian packages Keylark needs to build, run and test. Skips what is installed.
set -euo pipefail

packages=(
    build-essential cmake pkg-config clang-format
    qt6-base-dev qt6-translations-l10n qt6-charts-dev
    qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools
    libgtest-dev libgmock-dev
    libpulse-dev libasound2-dev libasound2-plugins libsamplerate0-dev libespeak-ng-dev
    libsndfile1-dev libopusenc-dev libsqlite3-dev qt6-charts-dev libqt6opengl6-dev
    espeak-ng-data
    fonts-wqy-microhei fonts-noto-cjk
    xvfb xauth pulseaudio pulseaudio-utils
    pipewire pipewire-bin pipewire-pulse wireplumber
    imagemagick poppler-utils
    xdotool qt6ct
    librsvg2-bin
    desktop-file-utils
    appstream
    man-db
    file
    dpkg-dev lintian binutils
    libx11-dev libxtst-dev libxcb1-dev stress-ng
    xclip
    dbus at-spi2-core python3-pyatspi python3-xlib
    iproute2 netbase
    dbus-daemon dbus-bin gir1.2-atspi-2.0
    sox libsox-fmt-base opus-tools multimon-ng
    libreoffice-calc-nogui
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
# While another install (unattended-upgrades, a software centre, a second checkout's set-up)
# holds the package manager's locks, wait for it, up to KEYLARK_APT_LOCK_TIMEOUT seconds (ten
# minutes by default), instead of failing at once.
lock_timeout=${KEYLARK_APT_LOCK_TIMEOUT:-600}
apt_get() { $sudo apt-get -o "DPkg::Lock::Timeout=$lock_timeout" "$@"; }
# apt-get waits so for dpkg's locks, but update does not wait for the package lists' lock: it
# is tried again while that lock is what it failed on.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
deadline=$((SECONDS + lock_timeout))
until apt_get update -qq 2>"$errors"; do
    if ! grep -q 'Could not get lock' "$errors" || [ $SECONDS -ge $deadline ]; then
        cat "$errors" >&2
        exit 1
    fi
    [ -n "${waiting:-}" ] || echo "Waiting for another program's package manager lock..." >&2
    waiting=1
    sleep 2
done
cat "$errors" >&2
DEBIAN_FRONTEND=noninteractive apt_get install -y -qq --no-install-recommends "${missing[@]}"
