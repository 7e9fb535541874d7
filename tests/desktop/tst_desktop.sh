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
[ -x "$prefix/bin/vizuvu" ] && [ -f "$prefix/libexec/vizuvu/cars.sql" ] && pass "launcher and schema" || fail "launcher and schema"
# Nothing in share/vizuvu, which is the user's data folder when the prefix is ~/.local.
[ ! -e "$prefix/share/vizuvu" ] && pass "data folder untouched" || fail "installed into share/vizuvu: $(ls "$prefix/share/vizuvu")"
# Every installed file is in the manifest, the menu entry too.
manifest="$build/install_manifest.txt"
installed=$(cd "$prefix" && find . -type f -o -type l | sed "s|^\.|$prefix|" | sort)
listed=$(sort "$manifest")
[ "$installed" = "$listed" ] && pass "manifest lists every file" || fail "manifest: $(diff <(echo "$listed") <(echo "$installed") | tr '\n' ' ')"
grep -qx "$entry" "$manifest" && pass "manifest has the menu entry" || fail "manifest lacks $entry"

cat > "$prefix/libexec/vizuvu/vizuvu" <<'STUB'
#!/bin/sh
pwd > "$STUB_OUT"
echo "$*" >> "$STUB_OUT"
STUB
chmod +x "$prefix/libexec/vizuvu/vizuvu"
# The notice window, replaced the same way: it records what it would show.
cat > "$prefix/libexec/vizuvu/vizuvu-notice" <<'STUB'
#!/bin/sh
printf '%s\n' "$@" > "$NOTICE_OUT"
STUB
chmod +x "$prefix/libexec/vizuvu/vizuvu-notice"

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
  if [ "$(stat -c %a "$folder")" != 700 ]; then fail "$name: data folder mode $(stat -c %a "$folder")"; return 1; fi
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

# A launcher that cannot start says why on its error output, and in a window where there
# is a display (a start from the menu has no terminal); the program is not started.
# refused NAME DISPLAY-OR-EMPTY EXPECTED-WORDS XDG_DATA_HOME [EXPECTED-DETAIL]
refused() {
  local name=$1 display=$2 words=$3 xdg=$4 detail=${5:-}
  rm -f "$scratch/stub" "$scratch/notice"
  if env -u XDG_DATA_HOME -u DISPLAY -u WAYLAND_DISPLAY ${display:+DISPLAY=$display} HOME="$home" \
       XDG_DATA_HOME="$xdg" STUB_OUT="$scratch/stub" NOTICE_OUT="$scratch/notice" "$prefix/bin/vizuvu" \
       >/dev/null 2>"$scratch/err"; then
    fail "$name: launcher succeeded"; return 1
  fi
  if [ -e "$scratch/stub" ]; then fail "$name: the program was started"; return 1; fi
  if ! grep -q "$words" "$scratch/err"; then fail "$name: error output: $(cat "$scratch/err")"; return 1; fi
  if [ -n "$display" ]; then
    if ! grep -q "$words" "$scratch/notice" 2>/dev/null; then fail "$name: no window: $(cat "$scratch/notice" 2>/dev/null)"; return 1; fi
    # One Chinese sentence; what the system said (in English) only in the detail below it.
    if head -1 "$scratch/notice" | grep -q '[A-Za-z]*: '; then fail "$name: the sentence carries the system's words: $(head -1 "$scratch/notice")"; return 1; fi
    if [ -n "$detail" ] && ! tail -n +2 "$scratch/notice" | grep -q "$detail"; then fail "$name: no detail: $(cat "$scratch/notice")"; return 1; fi
  elif [ -e "$scratch/notice" ]; then
    fail "$name: a window without a display"; return 1
  fi
  pass "$name"
}
touch "$scratch/a-file"
refused "data folder unusable, from the menu" ":0" "不能使用数据文件夹" "$scratch/a-file" "mkdir"
refused "data folder unusable, no display" "" "不能使用数据文件夹" "$scratch/a-file"

# The database cannot be made: nothing is started, nothing is left.
mv "$prefix/libexec/vizuvu/cars.sql" "$scratch/cars.sql"
refused "no schema, from the menu" ":0" "不能创建数据库" "$scratch/broken"
if [ -n "$(ls -A "$scratch/broken/vizuvu")" ]; then fail "no schema: left files"; else pass "no schema: nothing left"; fi
mv "$scratch/cars.sql" "$prefix/libexec/vizuvu/cars.sql"

# Removing the files the manifest lists removes the whole program.
xargs -d '\n' rm -f < "$manifest"
left=$(find "$prefix" -type f -o -type l)
[ -z "$left" ] && pass "removed by the manifest" || fail "left after removal: $left"

[ $failures -eq 0 ] && echo "all passed" || echo "$failures failed"
exit $((failures > 0))
