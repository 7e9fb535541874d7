#!/usr/bin/env bash
# Sets up and builds as run.sh does, then runs every test headless, beside a private
# PostgreSQL server for the tests that run on the server too.
#   ./test.sh              the suite
#   ./test.sh --sanitize   the suite, then the same suite built a second time in build-asan
#                          with AddressSanitizer and UndefinedBehaviorSanitizer; any report
#                          of either fails the run
set -euo pipefail
cd "$(dirname "$0")"
sanitize=false
case "${1:-}" in
  "") ;;
  --sanitize) sanitize=true ;;
  *) echo "usage: ./test.sh [--sanitize]" >&2; exit 2 ;;
esac
bash tools/setup.sh --tests
(cd build && QT_QPA_PLATFORM=offscreen ../tools/pgserver.sh ctest --output-on-failure -j"$(nproc)")
$sanitize || exit 0

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g1"
# -O1: what the sanitizers advise, and a quicker build than the suite's -O3.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan -j"$(nproc)"
# Every report goes to a file of its own as well as failing its process, so that a report
# in a helper program a test starts, or in one whose failure a test expects, fails the run too.
reports=$(mktemp -d /tmp/vizuvu-sanitizer.XXXXXX)
# Qt frees some of its objects only when the process ends, by design: leaks are not looked for.
export ASAN_OPTIONS="detect_leaks=0:log_path=$reports/asan:suppressions=$PWD/tools/sanitizer-asan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan:suppressions=$PWD/tools/sanitizer-ubsan.supp"
status=0
(cd build-asan && QT_QPA_PLATFORM=offscreen ../tools/pgserver.sh ctest --output-on-failure -j"$(nproc)" --timeout 3000) || status=$?
# The .xls reader runs FreeXL in a child process of its own, so that FreeXL's own faults on a
# damaged file (reads and frees out of bounds, which the fuzzers found) cost that child only
# and the file is refused. A report of such a fault (tools/contained-fault) is shown and does
# not fail the run. Any other report does.
for report in "$reports"/*; do
  [ -e "$report" ] || continue
  if tools/contained-fault < "$report"; then
    echo "contained in the .xls reading process (FreeXL's own fault):" >&2
    grep -m1 -E '^SUMMARY' "$report" >&2 || true
    rm -f "$report"
  fi
done
if compgen -G "$reports/*" >/dev/null; then
  echo "sanitizer reports:" >&2
  cat "$reports"/* >&2
  status=1
fi
rm -rf "$reports"
exit "$status"
