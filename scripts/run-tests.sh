#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds from scratch and runs every test: once
# as built, once under AddressSanitizer and UBSan with leak detection, and the threaded tests
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
jobs=$(nproc)

# run_suite <build folder> [cmake options...] [-- <targets...>]
run_suite() {
  local dir=$1; shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  if [ $# -gt 0 ]; then shift; targets=("$@"); fi
  rm -rf "$dir"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
  else
    cmake --build "$dir" -j"$jobs"
  fi
}

# The editor's X11 tests (ctest label x11) run on a virtual display and must not skip here.
export TRELMON_REQUIRE_X11=1
# Xvfb resets whenever its last client leaves and refuses connections while it does; with tests
# coming and going in parallel, one would then fail to open the display. -noreset keeps it up.
# The screen is xvfb-run's default.
display_server=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

echo "== tests"
run_suite build-tests
"${display_server[@]}" ctest --test-dir build-tests --output-on-failure -j"$jobs"

echo "== tests under AddressSanitizer and UBSan"
run_suite build-asan -DTRELMON_SANITIZE=address -DTRELMON_BUILD_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions="$PWD/scripts/lsan-suppressions.txt" \
  "${display_server[@]}" ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== threaded tests under ThreadSanitizer"
run_suite build-tsan -DTRELMON_SANITIZE=thread -DTRELMON_BUILD_BENCHMARKS=OFF -- threaded_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -L threaded -j"$jobs"
