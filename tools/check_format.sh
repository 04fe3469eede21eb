#!/usr/bin/env bash
# Fails when a source file does not follow .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null ||
    find src tests testkit bench tools -name '*.cpp' -o -name '*.h')
if [ ${#files[@]} -eq 0 ]; then
    mapfile -t files < <(find src tests testkit bench tools \( -name '*.cpp' -o -name '*.h' \))
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "These files do not follow .clang-format; run: clang-format -i <file>" >&2
    exit 1
fi
echo "Formatting: ${#files[@]} files follow .clang-format."
