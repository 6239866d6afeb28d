#!/usr/bin/env bash
# Builds the player and the encoder, makes a demo file and plays it in a
# window with sound. On a machine without a display it still plays: SDL's
# dummy video driver stands in for the window (nothing is shown), and
# without a sound device the sound is timed but not heard.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/native -j"$(nproc)"
mkdir -p demo
build/native/tools/quorbenc/quorbenc --synthetic sprites --sound tone demo/demo.Qrb

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "note: no display found; playing on SDL's dummy video driver, so nothing is shown." >&2
  echo "      The playback summary below still tells how it went." >&2
  export SDL_VIDEODRIVER=dummy
fi
# Without a sound card or sound server SDL's ALSA back-end would fill the
# terminal with its failed attempts; its dummy driver keeps the sound timing.
sound_found() {
  compgen -G "/dev/snd/pcm*" >/dev/null && return 0
  [ -n "${PULSE_SERVER:-}" ] && return 0
  local run="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}"
  [ -S "$run/pulse/native" ] || [ -S "$run/pipewire-0" ]
}
if [ -z "${SDL_AUDIODRIVER:-}" ] && ! sound_found; then
  echo "note: no sound device found; the sound is timed but not heard." >&2
  export SDL_AUDIODRIVER=dummy
fi
build/native/player/quorbply demo/demo.Qrb /S
