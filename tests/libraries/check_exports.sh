#!/usr/bin/env bash
# check_exports.sh LIBQUORB LIBQUORBBLIT INCLUDE_DIR
# Each shared library exports exactly the functions its public header
# declares (the processor switch, declared in both headers, lives in the
# blit library), carries its soname, and needs no more than it should: the
# blit library only the C library, the decoder nothing of SDL or X.
set -euo pipefail
quorb=$1 blit=$2 include=$3
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

declared() { grep -o 'QUORB_PUBLIC [^(]*\bQuorb[A-Za-z0-9]*(' "$1" | grep -o 'Quorb[A-Za-z0-9]*($' | tr -d '(' | sort -u; }
exported() { nm -D --defined-only "$1" | awk '$2 ~ /^[TDBRW]$/ {print $3}' | sort -u; }

blit_declared=$(declared "$include/quorbblit.h")
quorb_declared=$(comm -23 <(declared "$include/quorb.h") <(echo "$blit_declared"))

check_set() {
  local library=$1 expected=$2 actual
  actual=$(exported "$library")
  if [ "$actual" != "$expected" ]; then
    fail "$(basename "$library") exports differ from its header (< header, > library):"
    diff <(echo "$expected") <(echo "$actual") >&2 || true
  fi
}
check_set "$quorb" "$quorb_declared"
check_set "$blit" "$blit_declared"
[ "$(echo "$blit_declared" | wc -l)" -ge 15 ] || fail "too few blit declarations found"
[ "$(echo "$quorb_declared" | wc -l)" -ge 15 ] || fail "too few decoder declarations found"

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
soname() { readelf -d "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p'; }
[ "$(soname "$quorb")" = libquorb.so.1 ] || fail "libquorb soname is '$(soname "$quorb")'"
[ "$(soname "$blit")" = libquorbblit.so.1 ] || fail "libquorbblit soname is '$(soname "$blit")'"
blit_needs=$(needed "$blit" | grep -v '^libc\.so\.' || true)
[ -z "$blit_needs" ] || fail "libquorbblit needs more than the C library: $blit_needs"
grep -qx libquorbblit.so.1 <<<"$(needed "$quorb")" || fail "libquorb does not name libquorbblit.so.1"
quorb_display=$(needed "$quorb" | grep -Ei 'sdl|x11|xcb|gl' || true)
[ -z "$quorb_display" ] || fail "libquorb needs display libraries: $quorb_display"
exit $status
