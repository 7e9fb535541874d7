#!/usr/bin/env bash
# Installs what the program needs on Debian 12, builds it and creates the delivered
# database beside the program when it is missing. With --tests it also installs the
# PostgreSQL server the tests start privately (a desk needs only the client library) and
# the two spreadsheet programs that read the .xls export back (Gnumeric, LibreOffice Calc).
# dpkg-dev (dpkg-shlibdeps), file and lintian make and check the Debian package (tools/package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite
          libgl-dev libsqlite3-dev sqlite3 fonts-noto-cjk fonts-arphic-ukai fonts-arphic-uming
          xvfb xauth qt6-webengine-dev
          qt6-translations-l10n libxlsxwriter-dev zlib1g-dev python3-openpyxl desktop-file-utils
          libpq-dev libminizip-dev libfreexl-dev libsodium-dev qt6-charts-dev qt6-l10n-tools
          libpoppler-qt6-dev
          dpkg-dev file lintian)
# poppler-utils: pdftotext reads printed pages back; e2fsprogs: chattr, with which the tests
# make a file read-only even for root; gnumeric and LibreOffice read the .xls export back;
# openssl makes the throwaway certificate of the upgrade test's local https server; clang and
# its runtime libraries build the readers' fuzz targets (tools/fuzz.sh).
[ "${1:-}" = "--tests" ] && packages+=(postgresql poppler-utils e2fsprogs gnumeric libreoffice-calc-nogui openssl clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"

if [ ! -f build/bin/cars.mdb ]; then
  build/bin/makedb schema/cars.sql build/bin/cars.mdb
fi
