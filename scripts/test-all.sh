#!/usr/bin/env bash
# Builds and runs every test: native, with sanitizers, the Win32 build under
# Wine, and a short fuzzing pass. This is what CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests

jobs=$(nproc)
# One folder for this run under TMPDIR: every temporary file of the tests and
# the fuzz runs goes to its tmp/, the Wine prefix beside it. It goes when the
# run ends; first the tests must have left tmp/ empty.
run_folder=$(mktemp -d "${TMPDIR:-/tmp}/quorb-run.XXXXXX")
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$run_folder"' EXIT
mkdir "$run_folder/tmp"
export TMPDIR="$run_folder/tmp"
export WINEDEBUG=-all
export WINEPREFIX="$run_folder/wineprefix"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QUORB_NO_MESSAGE_BOXES=1

# Every ctest run's output is kept so that one closing line can count them all.
results="$run_folder/results.txt"
run_ctest() {
  ctest "$@" --output-on-failure 2>&1 | tee -a "$results"
}
# Tests that drive a private X server (label xserver) get a second try: the
# server and the X tools can fail on a loaded machine by themselves, while a
# fault of ours fails both times. Everything else runs once.
# A try that fails by a hang is killed, and the files of its test stay: each
# such pass has a folder of its own, emptied when a first try failed and the
# second passed. A pass with no failed try must leave its folder empty, as
# every other test must, so a test that leaves files behind is still found.
run_ctest_retried() {
  local pass_folder output
  pass_folder=$(mktemp -d "$TMPDIR/retried.XXXXXX")
  output="$run_folder/pass.txt"
  TMPDIR="$pass_folder" ctest "$@" --output-on-failure 2>&1 | tee "$output" | tee -a "$results"
  rm -rf "$pass_folder"/pulse-*
  if grep -q '\*\*\*\(Failed\|Timeout\|Exception\)' "$output"; then
    if [ -n "$(ls -A "$pass_folder")" ]; then
      echo "left by a failed first try, removed:"
      ls -A "$pass_folder" | sed 's/^/  /'
    fi
    rm -rf "$pass_folder"
  else
    rmdir "$pass_folder" 2>/dev/null || true
  fi
}
run_ctest_suites() {
  run_ctest "$@" -LE xserver
  run_ctest_retried "$@" -L xserver --repeat until-pass:2
}

# The web page first: the native build registers its browser tests when
# the page is there.
echo "== web page"
bash scripts/build-web.sh

echo "== native build"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORB_BUILD_TESTS=ON -DQUORB_BUILD_BENCH=ON
cmake --build build/native -j"$jobs"
run_ctest_suites --test-dir build/native -j"$jobs"

echo "== sanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORB_BUILD_TESTS=ON -DQUORB_SANITIZE=ON
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest_suites --test-dir build/asan -j"$jobs"

echo "== Win32 build under Wine"
# The native tools are named so that the Windows quorbdump is compared with them.
cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake -DQUORB_BUILD_TESTS=ON \
  -DQUORB_NATIVE_TOOLS_DIR="$PWD/build/native/tools"
cmake --build build/win32 -j"$jobs"
# The prefix is made, and its session (server and start-up programs)
# brought up, before the tests: many Wine programs starting one new session
# at once have crashed Wine now and then. The window tests then start a
# session of their own on their X server, so this one is ended first.
wineboot -i >/dev/null 2>&1 || true
wineserver -w || true
wineserver -p 60 || true
wineboot >/dev/null 2>&1 || true
# A second try here too: under parallel load the Wine process of
# direct_sound_tests has now and then died of SIGSEGV on its way out, after
# every test had passed (about 1 run in 40, never alone); a fault of ours in
# these deterministic tests fails both times.
run_ctest --test-dir build/win32 -j"$jobs" -LE xserver --repeat until-pass:2
wineserver -k || true
wineserver -w || true
run_ctest --test-dir build/win32 -j"$jobs" -L xserver --repeat until-pass:2

echo "== fuzz targets over the corpus"
bash fuzz/run-corpus.sh

passed=0 failed=0
while read -r failures total; do
  failed=$((failed + failures))
  passed=$((passed + total - failures))
done < <(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$results")
echo "total: $passed passed, $failed failed"

# Wine's server keeps its socket folder (wine-*) in TMPDIR after it ends,
# and the sound server's client library, where no runtime folder is set,
# makes one of its own there (pulse-*); neither is a file of the tests.
wineserver -k || true
wineserver -w || true
rm -rf "$TMPDIR"/wine-* "$TMPDIR"/pulse-*
leftovers=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 | sort)
if [ -n "$leftovers" ]; then
  echo "the tests left files behind in their temporary folder:"
  echo "$leftovers" | sed "s|^$TMPDIR/|  |"
  exit 1
fi
