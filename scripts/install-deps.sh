#!/usr/bin/env bash
# Installs the Debian packages needed to build and play (no argument), or
# with --tests also those the tests need (sanitizers and fuzzing, the Win32
# cross build and Wine, a private X server, the desktop and packaging
# tools, the web page's emscripten and Chromium), or with --web only what
# scripts/build-web.sh needs. Quick when they are all there already.
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config
  libpng-dev libdeflate-dev libsndfile1-dev libimagequant-dev libssl-dev libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core
  librsvg2-bin
  libgif-dev libvpx-dev libopus-dev
)
web_packages=(cmake ninja-build emscripten)
test_packages=(
  clang libclang-rt-14-dev libgtest-dev googletest libbenchmark-dev libgif-dev
  libwebm-dev
  g++-mingw-w64-i686 wine wine32:i386
  xvfb xdotool x11-utils imagemagick python3
  desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl man-db dpkg-dev
  emscripten chromium
)

packages=("${build_packages[@]}")
case "${1:-}" in
  --tests) packages+=("${test_packages[@]}") ;;
  --web) packages=("${web_packages[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--tests | --web]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  # Wine's 32-bit half comes from the i386 architecture.
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo_cmd dpkg --add-architecture i386
  fi
  # Another install on the machine may hold the package lock for a while.
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}"
fi
