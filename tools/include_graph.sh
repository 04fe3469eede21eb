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

# The store's own floors, from the ground up: the model, the file database,
# search, attachments, the server, copies between file and server, and on
# top the open collection with its one write interface.
store_floors=(model database search attachments server copies collection)
declare -A store_floor_of
for i in "${!store_floors[@]}"; do
    store_floor_of[${store_floors[$i]}]=$i
done
for folder in store/*/; do
    folder=${folder#store/}
    folder=${folder%/}
    if [ -z "${store_floor_of[$folder]+x}" ]; then
        echo "src/store/$folder is on no floor of the store: add it to tools/include_graph.sh" >&2
        status=1
    fi
done
if ls store/*.h store/*.cpp >/dev/null 2>&1; then
    echo "files directly in src/store: each belongs in one of its floors" >&2
    status=1
fi
store_edges=$(grep -rHoE '^#include "store/[a-z]+/' --include='*.h' --include='*.cpp' store |
    sed -E 's#^store/([a-z]+)/[^:]*:\#include "store/([a-z]+)/#\1 \2#' |
    awk '$1 != $2' | sort | uniq -c)
echo "Include graph between the store's floors:"
echo "$store_edges" | awk 'NF { printf "  store/%-12s -> store/%-12s (%d)\n", $2, $3, $1 }'
while read -r count from to; do
    [ -n "${count:-}" ] || continue
    [ -n "${store_floor_of[$from]+x}" ] && [ -n "${store_floor_of[$to]+x}" ] || continue
    if [ "${store_floor_of[$to]}" -gt "${store_floor_of[$from]}" ]; then
        echo "store/$from includes store/$to ($count): that points up a floor of the store" >&2
        status=1
    fi
done <<<"$store_edges"

# Above the store, writes go through the collection's one write interface:
# the server's collection, its working copy and the two writers stay inside,
# but for the server login and connection windows (sharing).
inner='store/(server/(ServerCollection|ServerWatch|ServerImport|ServerRows|ServerAttachmentStore)|collection/(ServerMirror|ServerWriter|FileWriter|CollectionImport|MirroredImport))\.h'
leaks=$(grep -rlE "^#include \"$inner\"|\bserver\(\)|ServerMirror|ServerCollection" \
    --include='*.h' --include='*.cpp' . | sed 's#^\./##' | grep -vE '^(store|sharing)/' || true)
if [ -n "$leaks" ]; then
    echo "these files reach past the store's write interface into a backend:" >&2
    echo "$leaks" | sed 's/^/  /' >&2
    status=1
fi

if [ "$status" -ne 0 ]; then
    exit 1
fi
echo "Every include points down a floor."
