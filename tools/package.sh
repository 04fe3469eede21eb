#!/usr/bin/env bash
# Builds the Debian package in build-pkg/ (installs what is missing first),
# checks it and prints where it is. Install it with
#   sudo apt install ./build-pkg/xiulan_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DXIULAN_TESTS=OFF -DXIULAN_BENCH=OFF
cmake --build build-pkg -j"$(nproc)"
(cd build-pkg && cpack -G DEB)
deb=$(ls -t build-pkg/xiulan_*.deb | head -n1)
tools/check-package.sh "$deb"
echo "$deb"
