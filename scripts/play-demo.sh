#!/usr/bin/env bash
# Builds the player and the encoder, makes a demo file and plays it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/native -j"$(nproc)"
mkdir -p demo
build/native/tools/quorbenc --synthetic sprites --sound tone demo/demo.Qrb
build/native/player/quorbply demo/demo.Qrb /S
