#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on its default
# database (build/bin/Data/db.dat).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXIULAN_TESTS=OFF -DXIULAN_BENCH=OFF
cmake --build build -j"$(nproc)"
exec build/bin/xiulan "$@"
