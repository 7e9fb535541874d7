#!/usr/bin/env bash
# Makes the Debian package from the build folder and checks it: lintian finds no error, it
# holds every part of the installation and nothing outside /usr, its dependencies were read
# off the binaries, and unpacked into a scratch root its launcher makes a user's database
# from the packaged schema and starts the packaged program.
set -uo pipefail
build=$1
scratch=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
# The user's own installation keeps its list of files: removing what it lists must never
# reach the package's files.
manifest="$build/install_manifest.txt"
before=$(md5sum "$manifest" 2>/dev/null)
if ! (cd "$build" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1; then
  echo "FAIL: cpack"; cat "$scratch/cpack.log"; exit 1
fi
deb="$scratch/out/vizuvu_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "FAIL: no $deb: $(ls "$scratch/out")"; exit 1; }
[ "$(md5sum "$manifest" 2>/dev/null)" = "$before" ] && pass "install_manifest.txt untouched" \
  || fail "packaging rewrote $manifest: $(head -1 "$manifest")"

# lintian: no errors; its warnings are shown for whoever reads the log.
lintian "$deb" >"$scratch/lintian" 2>&1
grep '^W:' "$scratch/lintian"
if grep -q '^E:' "$scratch/lintian"; then fail "lintian: $(grep '^E:' "$scratch/lintian" | tr '\n' ' ')"; else pass "lintian: no errors"; fi

# The parts of the installation, and nothing outside /usr (a user's data is never packaged).
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for part in ./usr/bin/vizuvu ./usr/libexec/vizuvu/vizuvu ./usr/libexec/vizuvu/makedb \
            ./usr/libexec/vizuvu/copydb ./usr/libexec/vizuvu/gendata ./usr/libexec/vizuvu/vizuvu-notice \
            ./usr/libexec/vizuvu/cars.sql ./usr/share/applications/vizuvu.desktop \
            ./usr/share/icons/hicolor/scalable/apps/vizuvu.svg ./usr/share/doc/vizuvu/guide/index.html \
            ./usr/share/doc/vizuvu/copyright ./usr/share/doc/vizuvu/changelog.gz ./usr/share/man/man1/vizuvu.1.gz; do
  grep -qx -- "$part" <<<"$contents" && pass "holds $part" || fail "lacks $part"
done
outside=$(grep -v '^\./usr/' <<<"$contents" | grep -vx '\./')
[ -z "$outside" ] && pass "only /usr" || fail "outside /usr: $outside"
# No maintainer script: removing the package touches nothing but its own files.
scripts=$(dpkg-deb -I "$deb" | grep -Eo '\b(pre|post)(inst|rm)\b')
[ -z "$scripts" ] && pass "no maintainer scripts" || fail "maintainer scripts: $scripts"

# Dependencies read off the binaries carry the versions of the libraries built against.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6widgets6 libqt6charts6 libsqlite3-0 libpq5 libsodium23; do
  grep -Eq "(^|, )$lib(:any)? \(>= " <<<"$depends" && pass "depends on $lib" || fail "no $lib in: $depends"
done
grep -q 'libqt6sql6-sqlite' <<<"$depends" && pass "depends on Qt's SQLite driver" || fail "no libqt6sql6-sqlite: $depends"

# The changelog's latest entry is this version.
logged=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/vizuvu/changelog.gz | gunzip | head -1)
[[ "$logged" == "vizuvu ($version) "* ]] && pass "changelog" || fail "changelog begins: $logged"

# Unpacked into a scratch root.
root="$scratch/root"
dpkg -x "$deb" "$root"
missing=$(for f in "$root"/usr/libexec/vizuvu/*; do
  [[ $(file -b "$f") == ELF* ]] && ldd "$f" | grep 'not found' | sed "s|^|$(basename "$f"): |"
done)
[ -z "$missing" ] && pass "every binary links" || fail "unresolved: $missing"
# The program's own messages are carried inside it.
strings -e b "$root/usr/libexec/vizuvu/vizuvu" | grep -x 'vizuvu_zh_CN.qm' >/dev/null && pass "catalogue inside the program" \
  || fail "no catalogue in the program"

entry="$root/usr/share/applications/vizuvu.desktop"
grep -qx 'Exec=/usr/bin/vizuvu' "$entry" && pass "menu entry's command" || fail "menu entry: $(grep ^Exec= "$entry")"

# The menu entry's command, relocated into the root: it makes the user's data folder and
# database from the packaged schema and the program stays up.
home="$scratch/home"
data="$home/.local/share/vizuvu"
mkdir -p "$home"
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/vizuvu" >"$scratch/run.log" 2>&1 &
pid=$!
for _ in $(seq 100); do [ -s "$data/cars.mdb" ] && break; sleep 0.2; done
sleep 3
if kill -0 "$pid" 2>/dev/null; then pass "the program runs"; else fail "the program ended: $(cat "$scratch/run.log")"; fi
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=
[ "$(stat -c %a "$data" 2>/dev/null)" = 700 ] && pass "data folder in the home" || fail "no data folder $data"
tables=$(sqlite3 "$data/cars.mdb" "select count(*) from sqlite_master where type = 'table'" 2>&1)
expected=$(grep -ci '^create table' "$root/usr/libexec/vizuvu/cars.sql")
[ "$tables" -ge "$expected" ] 2>/dev/null && [ "$expected" -gt 0 ] && pass "database from the packaged schema ($tables tables)" \
  || fail "database: '$tables' tables, the schema makes $expected"

# The demo office, made by the packaged tools and started in a data folder of its own.
demo="$home/demo-office/vizuvu"
mkdir -p -m 700 "$demo"
"$root/usr/libexec/vizuvu/gendata" office "$root/usr/libexec/vizuvu/cars.sql" "$demo/cars.mdb" >/dev/null 2>"$scratch/gendata.log"
vehicles=$(sqlite3 "$demo/cars.mdb" "select count(*) from 车辆登记" 2>&1)
[ "$vehicles" -gt 0 ] 2>/dev/null && pass "demo office ($vehicles vehicles)" || fail "demo office: $vehicles $(cat "$scratch/gendata.log")"

[ $failures -eq 0 ] && echo "all passed" || echo "$failures failed"
exit $((failures > 0))
