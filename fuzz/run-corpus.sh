#!/usr/bin/env bash
# Builds every fuzz target (clang, libFuzzer with the address and undefined
# behaviour sanitizers, the library instrumented for coverage) in build/fuzz
# and runs each briefly over its corpus: fuzz/corpus/<target> when that
# exists, else fuzz/corpus/<folder>. New inputs
# go to a scratch folder under TMPDIR, so the kept corpus changes only by
# hand; findings are moved to build/fuzz/findings/<target>.
# FUZZ_SECONDS sets the time per target (default 15).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-15}"
# The targets link the static core; no shared libraries also means no C
# example program, which the C driver would link without the C++ half of
# the sanitizer runtime the instrumented library needs.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORB_BUILD_FUZZ=ON -DQUORB_BUILD_TESTS=OFF -DQUORB_BUILD_TOOLS=OFF -DQUORB_WITH_SDL=OFF \
  -DQUORB_BUILD_SHARED=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build build/fuzz -j"$(nproc)"

status=0
for dir in fuzz/*/; do
  name=$(basename "$dir")
  [ "$name" = corpus ] && continue
  for target in build/fuzz/fuzz/"$name"/fuzz_*; do
    [ -x "$target" ] || continue
    scratch=$(mktemp -d)
    corpus=fuzz/corpus/"$name"
    [ -d fuzz/corpus/"$(basename "$target")" ] && corpus=fuzz/corpus/"$(basename "$target")"
    mkdir -p "$corpus"
    echo "== $(basename "$target") for ${seconds}s over $corpus"
    if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
         -artifact_prefix="$scratch/" "$scratch" "$corpus" 2>&1 | tail -n 12; then
      status=1
    fi
    if ls "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* >/dev/null 2>&1; then
      findings=build/fuzz/findings/$(basename "$target")
      mkdir -p "$findings"
      mv "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$findings"/ 2>/dev/null || true
      echo "findings kept in $findings"
      status=1
    fi
    rm -rf "$scratch"
  done
done
exit $status
