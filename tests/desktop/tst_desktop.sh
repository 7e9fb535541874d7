#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the menu entry and the launcher.
# The installed program is replaced by a stub that reports where it was started.
set -uo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
entry="$prefix/share/applications/vizuvu.desktop"

# The menu entry: valid, Chinese name, the installed launcher, an icon of the hicolor theme.
if out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ]; then pass "desktop-file-validate"; else fail "desktop-file-validate: $out"; fi
grep -qx 'Name=车辆管理信息系统' "$entry" && pass "name" || fail "name"
grep -qx 'Categories=Office;' "$entry" && pass "categories" || fail "categories"
grep -qx "Exec=$prefix/bin/vizuvu" "$entry" && pass "exec" || fail "exec: $(grep ^Exec= "$entry")"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] && pass "icon" || fail "icon $icon"
[ -x "$prefix/bin/vizuvu" ] && [ -f "$prefix/share/vizuvu/cars.sql" ] && pass "launcher and schema" || fail "launcher and schema"

cat > "$prefix/libexec/vizuvu/vizuvu" <<'STUB'
#!/bin/sh
pwd > "$STUB_OUT"
echo "$*" >> "$STUB_OUT"
STUB
chmod +x "$prefix/libexec/vizuvu/vizuvu"

# run NAME EXPECTED-FOLDER ENV...: starts the launcher with the given environment.
run() {
  local name=$1 folder=$2
  shift 2
  rm -f "$scratch/stub"
  env -u XDG_DATA_HOME STUB_OUT="$scratch/stub" "$@" "$prefix/bin/vizuvu" --x >/dev/null 2>"$scratch/err"
  local rc=$?
  if [ $rc -ne 0 ]; then fail "$name: exit $rc $(cat "$scratch/err")"; return 1; fi
  if [ "$(head -1 "$scratch/stub" 2>/dev/null)" != "$folder" ]; then fail "$name: started in $(head -1 "$scratch/stub" 2>/dev/null)"; return 1; fi
  if [ "$(sed -n 2p "$scratch/stub")" != "--x" ]; then fail "$name: arguments"; return 1; fi
  if [ ! -s "$folder/cars.mdb" ]; then fail "$name: no cars.mdb"; return 1; fi
  if ! sqlite3 "$folder/cars.mdb" "select count(*) from 工作人员" >/dev/null 2>&1; then fail "$name: not a database"; return 1; fi
  if [ -n "$(find "$folder" -name '.cars.mdb.*')" ]; then fail "$name: temporary file left"; return 1; fi
  pass "$name"
}

# Where the data folder is, by environment.
home="$scratch/home"
mkdir -p "$home"
run "XDG_DATA_HOME"          "$scratch/xdg/vizuvu"                HOME="$home" XDG_DATA_HOME="$scratch/xdg"
run "no XDG_DATA_HOME"       "$home/.local/share/vizuvu"          HOME="$home"
run "relative XDG_DATA_HOME" "$home/.local/share/vizuvu"          HOME="$home" XDG_DATA_HOME="relative"

# An existing database is never replaced, not even an empty or damaged one.
for content in "the user's data" ""; do
  printf '%s' "$content" > "$scratch/xdg/vizuvu/cars.mdb"
  env -u XDG_DATA_HOME STUB_OUT="$scratch/stub" HOME="$home" XDG_DATA_HOME="$scratch/xdg" "$prefix/bin/vizuvu" >/dev/null 2>&1
  [ "$(cat "$scratch/xdg/vizuvu/cars.mdb")" = "$content" ] && pass "kept: '$content'" || fail "replaced: '$content'"
done

# The database cannot be made: nothing is started, nothing is left.
mv "$prefix/share/vizuvu/cars.sql" "$scratch/cars.sql"
rm -f "$scratch/stub"
if env -u XDG_DATA_HOME HOME="$home" XDG_DATA_HOME="$scratch/broken" STUB_OUT="$scratch/stub" "$prefix/bin/vizuvu" >/dev/null 2>&1; then
  fail "no schema: launcher succeeded"
elif [ -e "$scratch/stub" ] || [ -n "$(ls -A "$scratch/broken/vizuvu")" ]; then
  fail "no schema: started or left files"
else
  pass "no schema"
fi

[ $failures -eq 0 ] && echo "all passed" || echo "$failures failed"
exit $((failures > 0))
