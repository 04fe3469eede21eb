#!/usr/bin/env bash
# Builds the Debian package in build-pkg/ (installs what is missing first),
# checks it and prints where it is. Install it with
#   sudo apt install ./build-pkg/xiulan_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
# Debian's build flags with every hardening feature (fortify, stack protector,
# RELRO, BIND_NOW, PIE), asked from here so the source paths map to ".".
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DXIULAN_TESTS=OFF -DXIULAN_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build build-pkg -j"$(nproc)"
(cd build-pkg && cpack -G DEB)
deb=$(ls -t build-pkg/xiulan_*.deb | head -n1)
tools/check-package.sh "$deb"
echo "$deb"
