#!/usr/bin/env bash
# Builds the fuzz targets of the file readers in build-fuzz (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer) and runs each for a bounded time from the corpus
# kept in fuzz/corpus/TARGET, with its dictionary, 1 s per input and a memory limit.
# A crash, a sanitizer report, a hang or an input past the memory limit is copied to
# tests/spreadsheets/regressions/ (which the test suite reads through the readers) and
# fails the run.
#
#   tools/fuzz.sh                      every target for 60 s
#   tools/fuzz.sh --seconds 3600 xlsx  one target for an hour
#   tools/fuzz.sh --build-only
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
build_only=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --build-only) build_only=1; shift ;;
    xlsx|xls|csv|cells) targets+=("$1"); shift ;;
    *) echo "usage: $0 [--seconds N] [--build-only] [xlsx|xls|csv|cells ...]" >&2; exit 2 ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(xlsx xls csv cells)

# Memory per input: no single allocation past 256 MB, the whole process (sanitizers
# included) within 2 GB.
malloc_limit_mb=256
rss_limit_mb=2048

if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVIZUVU_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug
fi
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
nice cmake --build build-fuzz -j"$(nproc)" --target "${build_targets[@]}"
[ "$build_only" -eq 0 ] || exit 0

regressions=tests/spreadsheets/regressions
mkdir -p "$regressions"
# Reports unsymbolized while fuzzing: a fault inside FreeXL ends the reader's child process,
# and symbolizing its report would take the parent past its second. A kept input is run
# again below with its report symbolized.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:symbolize=0:suppressions=$PWD/fuzz/asan.supp}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen
failed=0
for t in "${targets[@]}"; do
  corpus="fuzz/corpus/$t"
  work="build-fuzz/corpus/$t"   # what this run adds; the kept corpus stays as committed
  mkdir -p "$work" build-fuzz/artifacts
  artifacts="$(mktemp -d "build-fuzz/artifacts/$t.XXXXXX")/" # this run's own, beside any other run
  echo "== fuzz_$t for ${seconds} s"
  if ! build-fuzz/bin/"fuzz_$t" "$work" "$corpus" -dict="fuzz/dict/$t.dict" \
      -max_total_time="$seconds" -timeout=1 -rss_limit_mb="$rss_limit_mb" -malloc_limit_mb="$malloc_limit_mb" \
      -max_len=65536 -artifact_prefix="$artifacts" -print_final_stats=1 >"build-fuzz/fuzz_$t.log" 2>&1; then
    tail -n 60 "build-fuzz/fuzz_$t.log"
    ls "$artifacts"* >/dev/null 2>&1 || failed=1 # stopped without an input to blame
    for f in "$artifacts"*; do
      [ -f "$f" ] || continue
      # Each input again on its own, its reports symbolized.
      again=$(ASAN_OPTIONS="$ASAN_OPTIONS:symbolize=1" build-fuzz/bin/"fuzz_$t" -runs=2 "$f" 2>&1)
      rc=$?
      case "$(basename "$f")" in
        # A machine busy with other work can make any input slow once: a timeout is kept only
        # when the input is slow again on its own.
        timeout-*)
          slowest=$(sed -n 's/^Executed .* in \([0-9]*\) ms$/\1/p' <<<"$again" | sort -n | tail -n 1)
          if [ -n "$slowest" ] && [ "$slowest" -le 1000 ]; then
            echo "$(basename "$f") ran in time on its own: not kept"
            rm -f "$f"
            continue
          fi ;;
        # The reader's child process, ended by a fault inside FreeXL, leaves an input here too;
        # the target itself goes on. Such an input is kept only when it fails the target.
        *)
          if [ "$rc" -eq 0 ] && tools/contained-fault <<<"$again"; then
            echo "$(basename "$f") ends only the .xls reading process (FreeXL's own fault, contained): not kept"
            rm -f "$f"
            continue
          fi ;;
      esac
      # The format is kept in the name, so that the tests read it with its reader.
      name="$t-$(basename "$f" | tr -c 'A-Za-z0-9_.\n-' '_')"
      cp "$f" "$regressions/$name"
      echo "kept $regressions/$name"
      failed=1
    done
  fi
  grep -E '^stat::number_of_executed_units|^Done' "build-fuzz/fuzz_$t.log" || true
done
exit "$failed"
