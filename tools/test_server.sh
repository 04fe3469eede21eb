#!/usr/bin/env bash
# A private PostgreSQL cluster for one test run: made in a temporary folder,
# owned by an unprivileged user, listening only on a Unix socket there.
#   tools/test_server.sh start   prints the folder (the socket is in it)
#   tools/test_server.sh stop DIR
set -euo pipefail

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bindir" ]; then
    echo "test_server.sh: PostgreSQL is not installed (tools/deps.sh installs it)" >&2
    exit 1
fi

# The server refuses to run as root: root hands the cluster to postgres.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

case "${1:-}" in
start)
    dir=$(mktemp -d "${TMPDIR:-/tmp}/xiulan-pg.XXXXXX")
    chmod 0711 "$dir"
    mkdir "$dir/data" "$dir/sock"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$dir/data" "$dir/sock"
    fi
    as_owner "$bindir/initdb" -D "$dir/data" -U xiulan --auth-local=trust --auth-host=reject \
        --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
    # One role proves the password path; every other role connects by the socket alone.
    cat >"$dir/hba" <<HBA
local all xiulan_pw scram-sha-256
local all all trust
HBA
    if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir/hba"; fi
    as_owner cp "$dir/hba" "$dir/data/pg_hba.conf"
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$dir/sock' -c fsync=off -c max_connections=200" \
        start >/dev/null
    echo "$dir"
    ;;
stop)
    dir=${2:?folder}
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start | stop DIR" >&2
    exit 2
    ;;
esac
