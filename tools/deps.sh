#!/usr/bin/env bash
# Installs the Debian 12 packages the program needs to build, run, be tested
# and be packaged, skipping those already present.
set -euo pipefail

PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-image-formats-plugins qt6-svg-dev
    qt6-charts-dev libqt6opengl6-dev
    libsqlite3-dev libssl-dev libzip-dev libxlsxwriter-dev qt6-translations-l10n fonts-noto-cjk
    xvfb xauth imagemagick poppler-utils
    clang-format dpkg-dev desktop-file-utils appstream lintian
    sqlite3 # the benchmarks' floor: the same query in the shell
    libpq-dev # a collection on a PostgreSQL server
    libsecret-1-dev # its password in the desktop's keyring
    postgresql # the tests' private server (tools/test_server.sh)
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        SUDO="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
