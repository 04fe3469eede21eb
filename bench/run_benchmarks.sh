#!/bin/sh
# Generates the benchmark collections (once) and runs the start-up and search
# benchmark on them. Run by hand, from the repository:
#   bench/run_benchmarks.sh [BUILD_DIR] [RUNS]
# The collections go to $XIULAN_BENCH_DIR (default /tmp/xiulan-bench); they
# are kept between runs, since the million-item one is about 420 MB.
set -eu

build=${1:-build-bench}
runs=${2:-7}
data=${XIULAN_BENCH_DIR:-/tmp/xiulan-bench}
schema=$(dirname "$0")/../schema/schema.sql

if [ ! -x "$build/bench/gen_collection" ] || [ ! -x "$build/bench/bench_startup" ] ||
    [ ! -x "$build/bench/bench_edit" ]; then
    echo "build the benchmarks first:" >&2
    echo "  cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release -DXIULAN_TESTS=OFF" >&2
    echo "  cmake --build $build -j2 --target gen_collection bench_startup bench_edit" >&2
    exit 2
fi

mkdir -p "$data"
# A collection made from an older schema would measure the old indexes.
stamp="$data/schema.sql"
if [ -f "$stamp" ] && ! cmp -s "$stamp" "$schema"; then
    echo "schema changed: making the collections again"
    rm -f "$data"/empty.dat "$data"/items-10k.dat "$data"/items-1m.dat
    rm -rf "$data"/*.dat.pics
fi
cp "$schema" "$stamp"

for entry in empty:0 items-10k:10000 items-1m:1000000; do
    name=${entry%%:*}
    count=${entry#*:}
    if [ ! -f "$data/$name.dat" ]; then
        "$build/bench/gen_collection" "$data/$name.dat" "$count" "$schema"
    fi
done

QT_QPA_PLATFORM=offscreen "$build/bench/bench_startup" --runs "$runs" \
    "$data/empty.dat" "$data/items-10k.dat" "$data/items-1m.dat"
echo
QT_QPA_PLATFORM=offscreen "$build/bench/bench_edit" --runs "$runs" "$data/items-1m.dat"
