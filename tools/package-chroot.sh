#!/usr/bin/env bash
# Tries the Debian package on a fresh Debian 12 as an office desk gets it: in a copy of a
# pristine root folder (debootstrap bookworm), apt installs the package with what it depends
# on, a plain user starts the menu entry's command under Xvfb, the login window must show and
# the program stay up 20 s, and after apt remove the user's data folder must still be there.
# Needs root and the network; the copy is removed afterwards, the pristine folder is untouched.
#   sudo tools/package-chroot.sh /path/to/pristine-root build/packages/vizuvu_*.deb
set -uo pipefail
base=$1
deb=$(readlink -f "$2")
[ "$(id -u)" -eq 0 ] || { echo "package-chroot.sh: run it as root" >&2; exit 2; }
[ -x "$base/usr/bin/apt-get" ] && [ -f "$deb" ] || { echo "usage: package-chroot.sh PRISTINE-ROOT PACKAGE.deb" >&2; exit 2; }

c=$(mktemp -d /tmp/package-chroot.XXXXXX)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }
# Processes running inside this copy (another root folder may run the same program).
inside() { for p in $(pgrep "$@"); do [ "$(readlink "/proc/$p/root")" = "$c" ] && echo "$p"; done; }
cleanup() {
  local left
  left=$(inside -f .)
  [ -n "$left" ] && kill $left 2>/dev/null && sleep 1
  for m in dev/pts dev sys proc; do mountpoint -q "$c/$m" && umount "$c/$m"; done
  mountpoint -q "$c/proc" || mountpoint -q "$c/dev" || rm -rf "$c"
}
trap cleanup EXIT

cp -a "$base/." "$c/" && chmod 755 "$c" || exit 1
for m in proc sys dev dev/pts; do mount --bind "/$m" "$c/$m"; done
cp /etc/resolv.conf "$c/etc/resolv.conf"
cp "$deb" "$c/root/"
name=$(basename "$deb")
run() { chroot "$c" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
as_clerk() { run su - clerk -c "LANG=C.UTF-8 $1"; }

run apt-get update -q >"$c/root/apt.log" 2>&1
if run sh -c "cd /root && apt install -y ./$name" >>"$c/root/apt.log" 2>&1 \
   && run dpkg -s vizuvu | grep -qx 'Status: install ok installed'; then
  pass "apt install ./$name"
else
  tail -20 "$c/root/apt.log"; fail "apt install ./$name"; exit 1
fi
run apt-get install -y -q xvfb xauth x11-utils >>"$c/root/apt.log" 2>&1 || { fail "installing Xvfb"; exit 1; }
run useradd -m -s /bin/bash clerk

# The menu entry's command, as the desktop starts it, on a display of its own number.
command=$(run sed -n 's/^Exec=//p' /usr/share/applications/vizuvu.desktop)
as_clerk "nohup xvfb-run -n 137 -s '-screen 0 1600x1000x24' $command >/tmp/start.log 2>&1 &"
sleep 5
first=$(inside -f -x /usr/libexec/vizuvu/vizuvu)
sleep 20
now=$(inside -f -x /usr/libexec/vizuvu/vizuvu)
[ -n "$first" ] && [ "$first" = "$now" ] && pass "'$command' stays up 20 s" \
  || fail "'$command' did not stay up: $(cat "$c/tmp/start.log")"
windows=$(as_clerk 'XAUTHORITY=$(ls /tmp/xvfb-run.*/Xauthority) xwininfo -display :137 -root -tree' 2>&1)
grep -q '"用户登录"' <<<"$windows" && pass "the login window shows" || fail "no login window: $windows"
[ -n "$now" ] && kill $now && sleep 3
data=/home/clerk/.local/share/vizuvu
run test -s $data/cars.mdb && pass "cars.mdb in $data" || fail "no database in $data"

run apt-get remove -y vizuvu >>"$c/root/apt.log" 2>&1
run test -e /usr/bin/vizuvu && fail "apt remove left /usr/bin/vizuvu" || pass "apt remove vizuvu"
run test -s $data/cars.mdb && pass "the user's data stays after removal" || fail "the user's data went with the package"

[ $failures -eq 0 ] && echo "all passed" || echo "$failures failed"
exit $((failures > 0))
