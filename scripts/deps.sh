#!/bin/sh
# Installs the Debian packages the build needs, when any are missing.
# Usage: scripts/deps.sh [extra package ...]
set -e

PACKAGES="build-essential cmake pkg-config googletest libgtest-dev libbenchmark-dev
libsdl1.2-dev libsdl-mixer1.2-dev libsdl-ttf2.0-dev libsdl-image1.2-dev
libsdl-gfx1.2-dev libiniparser-dev libpng-dev fonts-dejavu-core
vorbis-tools sox xvfb xauth xdotool ccache $*"
# The browser build and its test (ORVANIX_WEB=1): emscripten, Chromium to
# play the page in, and dpkg-dev to unpack the libraries' source packages.
case "${ORVANIX_WEB:-0}" in
    0|"") ;;
    *) PACKAGES="$PACKAGES emscripten chromium dpkg-dev" ;;
esac

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        SUDO="sudo"
    fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
