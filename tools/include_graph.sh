#!/usr/bin/env bash
# Prints the include graph between the folders of src/ ("from -> to" with the
# number of includes) and fails when an include points up a floor or
# sideways between two subsystems, or names a folder no floor declares.
set -euo pipefail
cd "$(dirname "$0")/../src"

# The floors, from the ground up. A folder includes only folders of lower
# floors; the subsystems share one floor and never include each other.
floors=(
    "files"
    "store"
    "platform"
    "controls"
    "common"
    "browse categories editing attachments admin exchange importing statistics resulttable gallery sharing"
    "app"
)

declare -A floor_of
for i in "${!floors[@]}"; do
    for folder in ${floors[$i]}; do
        floor_of[$folder]=$i
    done
done

edges=$(grep -rHoE '^#include "[a-z]+/' --include='*.h' --include='*.cpp' . |
    sed -E 's#^\./([a-z]+)/[^:]*:\#include "([a-z]+)/#\1 \2#' |
    awk '$1 != $2' | sort | uniq -c)

echo "Include graph between src/ folders:"
echo "$edges" | awk 'NF { printf "  %-12s -> %-12s (%d)\n", $2, $3, $1 }'

status=0
for folder in */; do
    folder=${folder%/}
    if [ -z "${floor_of[$folder]+x}" ]; then
        echo "src/$folder is on no floor: add it to tools/include_graph.sh" >&2
        status=1
    fi
done
while read -r count from to; do
    [ -n "${count:-}" ] || continue
    [ -n "${floor_of[$from]+x}" ] && [ -n "${floor_of[$to]+x}" ] || continue
    f=${floor_of[$from]}
    t=${floor_of[$to]}
    if [ "$t" -gt "$f" ]; then
        echo "$from includes $to ($count): that points up a floor" >&2
        status=1
    elif [ "$t" -eq "$f" ]; then
        echo "$from includes $to ($count): two subsystems never include each other;" \
            "send a signal wired in app/ or move the shared piece down" >&2
        status=1
    fi
done <<<"$edges"

if [ "$status" -ne 0 ]; then
    exit 1
fi
echo "Every include points down a floor."
