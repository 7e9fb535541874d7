#!/usr/bin/env bash
# Makes the Debian package for office desks from a release build (default: build): builds
# what the package holds, assembles it with CPack, checks it with lintian (an error fails,
# warnings are shown) and prints the package's path as the last line of its output.
#   tools/package.sh [BUILD-FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >&2
fi
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ "$type" != Release ]; then
  echo "package.sh: $build is a '$type' build; packages are made from a Release build" >&2
  exit 1
fi
cmake --build "$build" -j"$(nproc)" --target vizuvu-installed >&2

out="$build/packages"
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$PWD/packages") >&2
debs=("$out"/vizuvu_*.deb)
[ -f "${debs[0]}" ] || { echo "package.sh: cpack made no package" >&2; exit 1; }
deb=$(readlink -f "${debs[0]}")

lintian --fail-on error "$deb" >&2 || { echo "package.sh: lintian found errors in $deb" >&2; exit 1; }
echo "$deb"
