#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and
# warnings as errors, then runs the whole test suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
tools/check_format.sh
tools/include_graph.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DXIULAN_SANITIZE=ON -DXIULAN_WERROR=ON
cmake --build build-test -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
# The server tests run against a private cluster, made for this run and
# removed after it; here they must not skip.
server_dir=$(tools/test_server.sh start)
trap 'tools/test_server.sh stop "$server_dir"' EXIT
export XIULAN_TEST_PGHOST="$server_dir/sock" XIULAN_TEST_SERVER_REQUIRED=1
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
