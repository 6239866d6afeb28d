#!/usr/bin/env bash
# Builds the web page into build/web: index.html, player.js, style.css and
# the decoder as quorbweb.js with quorbweb.wasm, from the same sources as the
# native build, with Debian's emscripten. Serve the folder with any plain
# HTTP server, for example: cd build/web && python3 -m http.server
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh --web

# emscripten builds its C and C++ libraries on first use; the package's own
# cache is read-only and frozen, so ours lives under build/ (a few minutes
# on a fresh machine, then reused).
export EM_CACHE="$root/build/emcache" EM_FROZEN_CACHE=
# Its JavaScript tools need Debian's node modules, which a node from
# elsewhere on PATH does not look for by itself.
if ! node -e 'require.resolve("acorn")' >/dev/null 2>&1; then
  export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
fi

jobs=${QUORB_JOBS:-$(nproc)}
cmake -S . -B build/web-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-emscripten.cmake -DQUORB_WEB_OUTPUT="$root/build/web"
cmake --build build/web-build -j"$jobs"
echo "web page in build/web: $(cd build/web && ls | tr '\n' ' ')"
