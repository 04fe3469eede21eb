#!/usr/bin/env bash
# Prints the include graph between the folders of src/ ("from -> to" with the
# number of includes) and fails when the graph has a cycle.
set -euo pipefail
cd "$(dirname "$0")/../src"

edges=$(grep -rHoE '^#include "[a-z]+/' --include='*.h' --include='*.cpp' . |
    sed -E 's#^\./([a-z]+)/[^:]*:\#include "([a-z]+)/#\1 \2#' |
    awk '$1 != $2' | sort | uniq -c)

echo "Include graph between src/ folders:"
echo "$edges" | awk 'NF { printf "  %-12s -> %-12s (%d)\n", $2, $3, $1 }'

if ! echo "$edges" | awk 'NF { print $2, $3 }' | tsort >/dev/null 2>/tmp/include_graph.$$; then
    echo "The include graph has a cycle:" >&2
    cat /tmp/include_graph.$$ >&2
    rm -f /tmp/include_graph.$$
    exit 1
fi
rm -f /tmp/include_graph.$$
echo "No cycle."
