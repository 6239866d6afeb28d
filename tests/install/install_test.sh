#!/usr/bin/env bash
# install_test.sh CASE BUILD_DIR SOURCE_DIR
# Installs the build into a scratch DESTDIR and uses it from the outside, as
# other programs, a desktop and dpkg do. Every file made stays in the scratch
# folder, which goes at the end.
set -euo pipefail
case=$1 build=$2 source=$3
here=$source/tests/install
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

dest=$scratch/root
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
bin=$dest/usr/bin
libquorb=$(find "$dest" -name libquorb.so.1 | head -n 1)
[ -n "$libquorb" ] || fail "libquorb.so.1 is not installed"
libdir=$(dirname "$libquorb")

# Files of our own encoder: sprites with sound, and a palette cycle shown at
# double height.
make_movies() {
  "$bin"/quorbenc --quiet --synthetic sprites --size 64x48 --frames 9 --sound tone "$scratch/sprites.Qrb"
  "$bin"/quorbenc --quiet --synthetic cycle --size 40x24 --frames 5 --double "$scratch/cycle.Qrb"
}

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

# The example's frames equal quorbdump's, frame by frame.
same_frames_as_quorbdump() {
  local program=$1 movie=$2 out=$scratch/out
  rm -rf "$out" && mkdir -p "$out/example" "$out/dump"
  LD_LIBRARY_PATH=$libdir "$program" "$movie" "$out/example" >/dev/null
  "$bin"/quorbdump frames "$movie" "$out/dump" >/dev/null
  local count
  count=$(find "$out/dump" -name 'frame-*.png' | wc -l)
  [ "$count" -gt 0 ] || fail "quorbdump wrote no frames of $movie"
  [ "$(find "$out/example" -name 'frame-*.ppm' | wc -l)" = "$count" ] || fail "$program wrote another number of frames than $count"
  for png in "$out"/dump/frame-*.png; do
    python3 "$here/images.py" same "$png" "$out/example/$(basename "$png" .png).ppm" ||
      fail "$(basename "$png") of $movie differs"
  done
}

case $case in
libraries)
  export PKG_CONFIG_SYSROOT_DIR=$dest PKG_CONFIG_LIBDIR=$libdir/pkgconfig
  quorb_flags=$(pkg-config --cflags --libs quorb)
  blit_flags=$(pkg-config --cflags --libs quorbblit)
  for flags in "$quorb_flags" "$blit_flags"; do
    ! grep -qiE 'sdl|x11' <<<"$flags" || fail "link line names display libraries: $flags"
  done
  grep -q -- -lquorbblit <<<"$quorb_flags" || fail "quorb.pc does not bring in the blit library"
  ! grep -q -- '-lquorb\b' <<<"$blit_flags" || fail "quorbblit.pc brings in the decoder"
  example=$dest/usr/share/doc/quorbply/examples/decode_frames.c
  [ -f "$example" ] || fail "the example is not installed"
  # shellcheck disable=SC2086  # the flags are words
  ${CC:-cc} -std=c99 -Wall -Wextra -Werror -o "$scratch/decode_frames" "$example" $quorb_flags
  # shellcheck disable=SC2086
  ${CC:-cc} -std=c99 -Wall -Wextra -Werror -o "$scratch/blit_frame" "$here/blit_frame.c" $blit_flags
  grep -qx libquorb.so.1 <<<"$(needed "$scratch/decode_frames")" || fail "the example does not use libquorb.so.1"
  blit_needs=$(needed "$scratch/blit_frame")
  [ "$(grep -c quorb <<<"$blit_needs")" = 1 ] && grep -qx libquorbblit.so.1 <<<"$blit_needs" ||
    fail "the blit program needs more than libquorbblit.so.1: $(needed "$scratch/blit_frame" | tr '\n' ' ')"
  make_movies
  same_frames_as_quorbdump "$scratch/decode_frames" "$scratch/cycle.Qrb"
  same_frames_as_quorbdump "$scratch/decode_frames" "$scratch/sprites.Qrb"
  # The blit program doubles one of those frames, in 8 bits and in 5-6-5.
  frame=$scratch/out/example/frame-00004.ppm reference=$scratch/out/dump/frame-00004.png
  LD_LIBRARY_PATH=$libdir "$scratch/blit_frame" "$frame" "$scratch/blit8.ppm" 8 2>/dev/null
  LD_LIBRARY_PATH=$libdir "$scratch/blit_frame" "$frame" "$scratch/blit16.ppm" 16 2>/dev/null
  python3 "$here/images.py" same "$reference" "$scratch/blit8.ppm" --double || fail "8-bit 2x blit differs"
  python3 "$here/images.py" same "$reference" "$scratch/blit16.ppm" --double --truncate565 || fail "16-bit 2x blit differs"
  ;;

cmake_package)
  mkdir -p "$scratch/outside"
  cp "$dest/usr/share/doc/quorbply/examples/decode_frames.c" "$here/blit_frame.c" "$scratch/outside/"
  cat >"$scratch/outside/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(outside C CXX)
find_package(Quorb 3 REQUIRED)
add_executable(decode_frames decode_frames.c)
target_link_libraries(decode_frames PRIVATE Quorb::quorb)
add_executable(decode_frames_static decode_frames.c)
target_link_libraries(decode_frames_static PRIVATE Quorb::quorb_static)
add_executable(blit_frame blit_frame.c)
target_link_libraries(blit_frame PRIVATE Quorb::quorbblit)
CMAKE
  cmake -S "$scratch/outside" -B "$scratch/outside/build" -G Ninja -DCMAKE_PREFIX_PATH="$dest/usr" \
    -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER= >/dev/null
  cmake --build "$scratch/outside/build" >/dev/null
  ! grep -q quorb <<<"$(needed "$scratch/outside/build/decode_frames_static")" || fail "the static example needs a shared library of ours"
  make_movies
  same_frames_as_quorbdump "$scratch/outside/build/decode_frames" "$scratch/sprites.Qrb"
  same_frames_as_quorbdump "$scratch/outside/build/decode_frames_static" "$scratch/cycle.Qrb"
  ;;

mime)
  data=$scratch/data
  mkdir -p "$data/mime/packages"
  cp "$dest/usr/share/mime/packages/quorbply.xml" "$data/mime/packages/"
  update-mime-database "$data/mime"
  make_movies
  cp "$scratch/sprites.Qrb" "$scratch/lower.qrb"
  cp "$scratch/sprites.Qrb" "$scratch/renamed.bin"
  printf 'QRB1 is another signature\n' >"$scratch/other.bin"
  filetype() {
    env -i PATH=/usr/bin:/bin HOME="$scratch" XDG_DATA_HOME="$data" XDG_DATA_DIRS=/usr/share \
      xdg-mime query filetype "$1"
  }
  for file in sprites.Qrb cycle.Qrb lower.qrb renamed.bin; do
    type=$(filetype "$scratch/$file")
    [ "$type" = video/x-quorbel ] || fail "$file is '$type'"
  done
  type=$(filetype "$scratch/other.bin")
  [ "$type" != video/x-quorbel ] || fail "another signature is taken for a Quorbel file"
  ;;

thumbnailer)
  entry=$dest/usr/share/thumbnailers/quorbply.thumbnailer
  grep -qx 'MimeType=video/x-quorbel;' "$entry" || fail "the thumbnailer is not for video/x-quorbel"
  line=$(sed -n 's/^Exec=//p' "$entry")
  make_movies
  movie="$scratch/a movie.Qrb"
  cp "$scratch/sprites.Qrb" "$movie"
  # As a desktop runs it: the line split into words, then the codes
  # replaced, with the installed programs on the path.
  read -ra words <<<"$line"
  command=()
  for word in "${words[@]}"; do
    case $word in
      %s) command+=(128) ;;
      %i) command+=("$movie") ;;
      %u) command+=("file://${movie// /%20}") ;;
      %o) command+=("$scratch/thumbnail.png") ;;
      *) command+=("$word") ;;
    esac
  done
  PATH=$bin:$PATH "${command[@]}" >/dev/null
  [ "$(python3 "$here/images.py" size "$scratch/thumbnail.png")" = 128x96 ] || fail "the thumbnail is not 128x96"
  # 64x48 at 128: the frame a third of the way in (3 of 9), doubled.
  "$bin"/quorbdump frames "$movie" "$scratch/frames" >/dev/null
  python3 "$here/images.py" same "$scratch/frames/frame-00003.png" "$scratch/thumbnail.png" --double ||
    fail "the thumbnail is not frame 3"
  ;;

desktop)
  desktop-file-validate "$dest/usr/share/applications/quorbply.desktop" || fail "the desktop entry does not validate"
  grep -qx 'Exec=quorbply %F' "$dest/usr/share/applications/quorbply.desktop" || fail "the desktop entry does not open files with %F"
  grep -q '^MimeType=.*video/x-quorbel;' "$dest/usr/share/applications/quorbply.desktop" || fail "the desktop entry has no MIME type"
  for size in 16 32 48 256; do
    [ "$(python3 "$here/images.py" size "$dest/usr/share/icons/hicolor/${size}x${size}/apps/quorbply.png")" = "${size}x${size}" ] ||
      fail "no ${size}x${size} icon"
  done
  [ -f "$dest/usr/share/icons/hicolor/scalable/apps/quorbply.svg" ] || fail "no scalable icon"
  for page in quorbply quorbenc quorbdump quorbselfplay; do
    file=$(find "$dest" -path "*/man1/$page.1*")
    [ -n "$file" ] || fail "no manual page for $page"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
  done
  # Completion offers every command and option the tools' --help lists.
  completions=$dest/usr/share/bash-completion/completions
  offered() {
    # shellcheck disable=SC1090
    (source "$completions/$1"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); "_$1"; printf '%s\n' "${COMPREPLY[@]}")
  }
  for command in $("$bin"/quorbdump --help | sed -n 's/^  \([a-z][a-z0-9]*\) FILE.*/\1/p'); do
    grep -qx "$command" <<<"$(offered quorbdump "")" || fail "completion does not offer quorbdump $command"
  done
  for option in $("$bin"/quorbdump --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -qx -- "$option" <<<"$(offered quorbdump info x --)" || fail "completion does not offer quorbdump $option"
  done
  for option in $("$bin"/quorbenc --help | grep -o -- '^  --[a-z][a-z-]*' | sort -u); do
    grep -qx -- "$option" <<<"$(offered quorbenc --)" || fail "completion does not offer quorbenc $option"
  done
  grep -qx sprites <<<"$(offered quorbenc --synthetic s)" || fail "completion does not offer the synthetic sources"
  ;;

debian_package)
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pack" >/dev/null
  deb=$(find "$scratch/pack" -maxdepth 1 -name '*.deb')
  [ -n "$deb" ] || fail "cpack made no .deb"
  depends=$(dpkg-deb -f "$deb" Depends)
  for package in libc6 libstdc++6 libsdl2 libpng16 libdeflate0 libsndfile1 libimagequant; do
    grep -q "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
  done
  [ "$(dpkg-deb -f "$deb" Package)" = quorbply ] || fail "the package is not named quorbply"
  contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for file in usr/bin/quorbply usr/bin/quorbenc usr/bin/quorbdump usr/bin/quorbselfplay \
      usr/include/quorb/quorb.h usr/include/quorb/quorbblit.h usr/lib/libquorb.so.1 usr/lib/libquorbblit.so.1 \
      usr/lib/pkgconfig/quorb.pc usr/lib/cmake/Quorb/QuorbConfig.cmake usr/share/applications/quorbply.desktop \
      usr/share/mime/packages/quorbply.xml usr/share/thumbnailers/quorbply.thumbnailer usr/share/man/man1/quorbply.1; do
    grep -q "^\./$file\$" <<<"$contents" || fail "the package lacks /$file"
  done
  dpkg-deb -e "$deb" "$scratch/control"
  grep -q '^libquorb 1 quorbply' "$scratch/control/shlibs" || fail "no shlibs entry for libquorb"
  grep -q ldconfig "$scratch/control/postinst" || fail "ldconfig does not run after the install"
  root=$scratch/extracted
  dpkg-deb -x "$deb" "$root"
  grep -qx 'prefix=/usr' "$root/usr/lib/pkgconfig/quorb.pc" || fail "quorb.pc in the package does not say prefix=/usr"
  LD_LIBRARY_PATH=$root/usr/lib "$root/usr/bin/quorbenc" --quiet --synthetic scroll --size 32x32 --frames 3 "$scratch/p.Qrb"
  grep -qx 'Width 32' <<<"$("$root/usr/bin/quorbdump" info "$scratch/p.Qrb")" || fail "the packaged tools do not work"
  ;;

*)
  fail "unknown case $case"
  ;;
esac
