#!/bin/bash
# The kill -9 loop: the real program closes (writing its settings and the
# exit backup db.dat.bak) and is killed with SIGKILL at a random moment of
# that close, then started again. After every round db.dat and db.dat.bak are
# checked as the program would open them (quick_check). Run by hand:
#   bench/kill_loop.sh [BUILD_DIR] [ROUNDS] [ITEMS] [--writer]
# BUILD_DIR needs the targets gen_collection and kill_round. The collection of
# ITEMS items (default 300,000) is made once in $XIULAN_BENCH_DIR (default
# /tmp/xiulan-bench) and copied for the loop. --writer: another program commits
# into the collection during every close. Exit status 1 when a round left a
# damaged file.
set -u

build=${1:-build-bench}
rounds=${2:-100}
items=${3:-300000}
writer=${4:-}
data=${XIULAN_BENCH_DIR:-/tmp/xiulan-bench}
schema=$(dirname "$0")/../schema/schema.sql
round_bin="$build/bench/kill_round"

if [ ! -x "$build/bench/gen_collection" ] || [ ! -x "$round_bin" ]; then
    echo "build the benchmarks first:" >&2
    echo "  cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release -DXIULAN_TESTS=OFF" >&2
    echo "  cmake --build $build -j2 --target gen_collection kill_round" >&2
    exit 2
fi

mkdir -p "$data"
source_db="$data/items-$items.dat"
if [ ! -f "$source_db" ]; then
    "$build/bench/gen_collection" "$source_db" "$items" "$schema" || exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/xiulan-kill.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$source_db" "$work/db.dat"
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$work/config"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

now_ms() { date +%s%3N; }

# Runs one round in the background; its output goes to $work/out.
start_round() {
    "$round_bin" run "$work/db.dat" "$work" $writer > "$work/out" 2> "$work/err" &
    pid=$!
}

# The length of the close of a round that was not killed.
close_length() {
    echo $(( $(awk '/^closed/ {print $2}' "$work/out") - $(awk '/^closing/ {print $2}' "$work/out") ))
}

# Waits until the round has printed $1 (or ended); false on time-out or end.
wait_for() {
    local deadline=$(( $(now_ms) + 300000 ))
    while ! grep -q "^$1" "$work/out" 2>/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null; then
            grep -q "^$1" "$work/out" 2>/dev/null
            return
        fi
        [ "$(now_ms)" -gt "$deadline" ] && return 1
        sleep 0.005
    done
}

# A first round closes undisturbed: the length of a close, and the first .bak.
start_round
if ! wait_for closed; then
    echo "the first round did not close:" >&2
    cat "$work/out" "$work/err" >&2
    exit 2
fi
wait "$pid"
close_ms=$(close_length)
[ "$close_ms" -lt 1 ] && close_ms=1
echo "collection: $items items, $(du -h "$work/db.dat" | cut -f1); the first close took $close_ms ms${writer:+ (with a writer)}"

killed=0 finished=0 start_failed=0 db_damaged=0 bak_damaged=0 bak_lost=0 backup_errors=0
for round in $(seq 1 "$rounds"); do
    start_round
    if ! wait_for closing; then
        start_failed=$((start_failed + 1))
        echo "round $round: did not start: $(tr '\n' ' ' < "$work/err" | cut -c1-200)"
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    else
        # A moment spread over the whole close (as long as the last close that
        # ran to its end) and a little beyond it.
        delay=$(( (RANDOM * 32768 + RANDOM) % (close_ms * 11 / 10 + 1) ))
        sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
        if kill -9 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null
            if grep -q '^closed' "$work/out"; then
                finished=$((finished + 1))
                close_ms=$(close_length)
            else
                killed=$((killed + 1))
            fi
        else
            wait "$pid" 2>/dev/null
            finished=$((finished + 1))
            grep -q '^closed' "$work/out" && close_ms=$(close_length)
        fi
    fi
    # A close that ran to its end may have reported a backup it could not make
    # (the old .bak then stays): not damage, but counted.
    grep -q '系统自动备份数据库时出现错误' "$work/err" && backup_errors=$((backup_errors + 1))
    report=$("$round_bin" check "$work/db.dat")
    grep -q '^db DAMAGED' <<< "$report" && db_damaged=$((db_damaged + 1))
    grep -q '^bak DAMAGED' <<< "$report" && bak_damaged=$((bak_damaged + 1))
    grep -q '^bak missing' <<< "$report" && bak_lost=$((bak_lost + 1))
    echo "round $round: kill at ${delay:-?} ms of the close (last full close $close_ms ms); $(tr '\n' ';' <<< "$report")"
    unset delay
done

echo
echo "rounds:                        $rounds"
echo "killed during the close:       $killed"
echo "closed before the kill came:   $finished"
echo "starts that failed:            $start_failed"
echo "closes with a backup error:    $backup_errors"
echo "rounds with db.dat damaged:    $db_damaged"
echo "rounds with db.dat.bak damaged: $bak_damaged"
echo "rounds with db.dat.bak gone:   $bak_lost"
[ $((db_damaged + bak_damaged + bak_lost + start_failed)) -eq 0 ]
