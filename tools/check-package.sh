#!/usr/bin/env bash
# Checks the Debian package: its fields and dependencies, its files, the
# licence and changelog, lintian --pedantic (no error or warning), the
# hardening of the program (readelf), the menu entry (desktop-file-validate),
# the AppStream metadata (appstreamcli), the icons, and a start of the
# unpacked program as installed, which must begin a collection of the user's
# own from the empty one.
#
#   tools/check-package.sh PACKAGE.deb
#   tools/check-package.sh --build BUILD_DIR   (makes the package there first)
set -euo pipefail

APP_ID=${XIULAN_APP_ID:-org.example.xiulan}
work=$(mktemp -d)
cleanup() {
    if [ -n "${prog_pid:-}" ]; then kill "$prog_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "package check: $*" >&2
    exit 1
}

for tool in dpkg-deb desktop-file-validate appstreamcli lintian readelf; do
    command -v "$tool" >/dev/null ||
        fail "$tool is missing (tools/deps.sh installs dpkg-dev, desktop-file-utils, appstream, lintian)"
done

if [ "${1:-}" = "--build" ]; then
    build=$(cd "${2:?build folder}" && pwd)
    command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (dpkg-dev)"
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
        { cat "$work/cpack.log" >&2; fail "cpack failed"; }
    deb=$(ls "$work"/out/xiulan_*.deb 2>/dev/null | head -n1)
    [ -n "$deb" ] || fail "cpack made no package"
else
    deb=${1:?package file}
fi
echo "package: $(basename "$deb")"

# Fields.
[ "$(dpkg-deb -f "$deb" Package)" = xiulan ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6svg6 libqt6charts6 libsqlite3-0 libssl3 libzip4 libxlsxwriter4 libpq5 libsecret-1-0 libc6 fonts-noto-cjk \
    qt6-translations-l10n qt6-qpa-plugins; do
    grep -qE "(^|[ ,|])$lib([ ,(]|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# Without recommends the window still needs the X11 platform plugin: the
# package that holds it here must be named in Depends, not only recommended.
xcb_owner=$(dpkg-query -S '*/qt6/plugins/platforms/libqxcb.so' 2>/dev/null | sed -n '1s/[:,].*//p')
if [ -n "$xcb_owner" ]; then
    grep -qE "(^|[ ,|])$xcb_owner([ ,(]|$)" <<<"$depends" ||
        fail "Depends lacks $xcb_owner, which holds the X11 platform plugin: $depends"
    echo "X11 platform plugin: $xcb_owner, in Depends"
fi
echo "depends: $depends"

# Files: everything under /usr, owned by root, and nothing else but these.
listing=$(dpkg-deb -c "$deb")
grep -v ' root/root ' <<<"$listing" && fail "files not owned by root"
paths=$(awk '{print $NF}' <<<"$listing" | sed 's|^\./|/|;s|/$||' | grep -v '^/\?$')
expected=(
    /usr/bin/xiulan
    /usr/share/xiulan/Data/db.dat
    /usr/share/xiulan/help/index.html
    "/usr/share/applications/$APP_ID.desktop"
    "/usr/share/metainfo/$APP_ID.metainfo.xml"
    "/usr/share/icons/hicolor/scalable/apps/$APP_ID.svg"
    /usr/share/man/man1/xiulan.1.gz
    /usr/share/man/zh_CN/man1/xiulan.1.gz
    /usr/share/doc/xiulan/copyright
    /usr/share/doc/xiulan/changelog.Debian.gz
    /usr/share/lintian/overrides/xiulan
)
sizes=(16 22 24 32 48 64 128 256)
for s in "${sizes[@]}"; do
    expected+=("/usr/share/icons/hicolor/${s}x${s}/apps/$APP_ID.png")
done
for f in "${expected[@]}"; do
    grep -qxF "$f" <<<"$paths" || fail "missing $f"
done
grep -v '^/usr\(/\|$\)' <<<"$paths" && fail "files outside /usr"
stray=$(grep -vxF -f <(printf '%s\n' "${expected[@]}") <<<"$paths" |
    grep -v '^/usr/share/xiulan/help/' | while read -r p; do
        # Folders that lead to the files are fine.
        grep -q "^$p/" <<<"$paths" || echo "$p"
    done)
[ -z "$stray" ] || fail "unexpected files: $stray"
echo "files: $(wc -l <<<"$paths") entries, all expected"

root="$work/root"
dpkg-deb -x "$deb" "$root"

# The licence, machine-readable, and the package changelog for this version.
doc="$root/usr/share/doc/xiulan"
[ "$(head -n1 "$doc/copyright")" = \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "copyright is not in the machine-readable format"
grep -qx 'Upstream-Name: xiulan' "$doc/copyright" || fail "copyright: Upstream-Name"
grep -qx 'License: GPL-3+' "$doc/copyright" || fail "copyright: License"
grep -q '/usr/share/common-licenses/GPL-3' "$doc/copyright" || fail "copyright: licence text"
deb_version=$(dpkg-deb -f "$deb" Version)
gzip -t "$doc/changelog.Debian.gz" || fail "changelog.Debian.gz is not gzip"
[[ "$(zcat "$doc/changelog.Debian.gz" | sed -n 1p)" == "xiulan ($deb_version) "* ]] ||
    fail "changelog.Debian.gz does not begin with version $deb_version"
# Reproducible compression: no file name and no time in the gzip header.
for gz in "$doc/changelog.Debian.gz" "$root"/usr/share/man/man1/xiulan.1.gz; do
    read -r _ _ _ flags t1 t2 t3 t4 < <(od -An -tu1 -N8 "$gz")
    [ $((flags & 8)) = 0 ] && [ $((t1 | t2 | t3 | t4)) = 0 ] || fail "$gz carries a name or time"
done

# Hardening of the program: position-independent, relocations read-only
# after start-up (RELRO with BIND_NOW), a stack protector. Fortified calls
# leave no mark when no buffer size is known at compile time, so they are
# left to the flags of tools/package.sh.
prog="$root/usr/bin/xiulan"
elf_header=$(readelf -hW "$prog")
elf_dynamic=$(readelf -dW "$prog")
grep -q 'Type:.*DYN' <<<"$elf_header" && grep -q 'FLAGS_1.*PIE' <<<"$elf_dynamic" ||
    fail "the program is not PIE"
grep -q GNU_RELRO <<<"$(readelf -lW "$prog")" || fail "the program has no RELRO"
grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$elf_dynamic" || fail "the program is not bound now"
grep -q '__stack_chk_fail' <<<"$(readelf -W --dyn-syms "$prog")" || fail "the program has no stack protector"
echo "hardening: PIE, RELRO, BIND_NOW, stack protector"

# lintian, pedantic: errors and warnings fail, the rest is shown.
lintian --pedantic --show-overrides --fail-on none "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian did not run"; }
sed 's/^/lintian: /' "$work/lintian.log"
! grep -q '^[EW]: ' "$work/lintian.log" || fail "lintian reports errors or warnings"
! grep -qE '(unused|mismatched)-override' "$work/lintian.log" || fail "a lintian override no longer matches"

# The menu entry and the metadata.
desktop="$root/usr/share/applications/$APP_ID.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Categories=Office;' "$desktop" || fail "menu category"
grep -qx 'Name=岫澜收藏品管理系统' "$desktop" || fail "menu name"
grep '^Comment=' "$desktop" | LC_ALL=C grep -q '[^ -~]' || fail "Chinese comment"
grep -qx "Icon=$APP_ID" "$desktop" || fail "menu icon"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not the packaged program"
appstreamcli validate --no-net "$root/usr/share/metainfo/$APP_ID.metainfo.xml" ||
    fail "appstreamcli validate"

# Icons: PNGs of their nominal sizes.
for s in "${sizes[@]}"; do
    png="$root/usr/share/icons/hicolor/${s}x${s}/apps/$APP_ID.png"
    read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
    w=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
    h=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
    [ "$w" = "$s" ] && [ "$h" = "$s" ] || fail "$png is ${w}x${h}"
done

# The empty collection is a SQLite database.
[ "$(head -c 15 "$root/usr/share/xiulan/Data/db.dat")" = "SQLite format 3" ] ||
    fail "the empty collection is not a database"

# The unpacked program answers on the command line without a display ...
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/xiulan" --version)
[ "$version" = "岫澜收藏品管理系统 $(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')" ] ||
    fail "--version gave: $version"

# ... and, started as installed, begins the user's collection from the empty one.
home="$work/home"
mkdir -p "$home/config" "$home/data" "$home/runtime"
chmod 700 "$home/runtime"
user_db="$home/data/岫澜收藏品管理系统/Data/db.dat"
cp "$root/usr/share/xiulan/Data/db.dat" "$work/empty.dat"
HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/runtime \
    QT_QPA_PLATFORM=offscreen "$root/usr/bin/xiulan" >"$work/run.log" 2>&1 &
prog_pid=$!
for _ in $(seq 1 120); do
    [ -s "$user_db" ] && break
    kill -0 "$prog_pid" 2>/dev/null || break
    sleep 0.5
done
kill "$prog_pid" 2>/dev/null || true
wait "$prog_pid" 2>/dev/null || true
prog_pid=
[ -s "$user_db" ] || { cat "$work/run.log" >&2; fail "no collection at $user_db"; }
[ "$(head -c 15 "$user_db")" = "SQLite format 3" ] || fail "$user_db is not a database"
cmp -s "$work/empty.dat" "$root/usr/share/xiulan/Data/db.dat" || fail "the shared collection changed"
[ ! -e "$root/usr/bin/Data" ] || fail "data written beside the program"

echo "package check passed"
