#!/usr/bin/env bash
# Installing like a Linux tool: `cmake --install` into a scratch prefix, and
# the Debian package made by CPack unpacked into a scratch root. From each,
# bas runs a source and bundles a program that then runs from elsewhere;
# no installed file names the build tree.
#
# Usage: run.sh BUILD_DIR [deb]
set -u
BUILD=$(realpath "${1:?usage: run.sh BUILD_DIR [deb]}")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/basrt-install.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

printf '.main\n  PRINT {"hello from " CMDARG {1} +} 1\n' > "$WORK/hello.basm"

# try PREFIX_DIR: the installed tree under test
try() {
  local root=$1 what=$2
  for f in bin/bas bin/basrt bin/basrtw; do
    [ -x "$root/$f" ] || fail "$what: $f not installed"
  done
  [ -f "$root/share/doc/basrt/assembly.md" ] || fail "$what: docs not installed"
  [ -f "$root/share/vim/vimfiles/syntax/basm.vim" ] || fail "$what: vim syntax not installed"
  # Existing programs start from the file manager and binfmt_misc.
  [ -x "$root/bin/basrt-launch" ] || fail "$what: the launcher not installed"
  grep -q '^MimeType=.*application/x-ms-dos-executable;' "$root/share/applications/basrt.desktop" 2>/dev/null ||
    fail "$what: no desktop entry for Windows executables"
  if grep -q "$BUILD/lib\|$BUILD:" "$root/bin/basrt" "$root/bin/basrtw"; then
    fail "$what: an installed engine names the build tree"
  fi
  [ "$("$root/bin/bas" run "$WORK/hello.basm" one | tr -d "\r")" = "hello from one" ] || fail "$what: bas run"
  mkdir -p "$WORK/elsewhere"
  "$root/bin/bas" bundle "$WORK/hello.basm" -o "$WORK/elsewhere/hello" || fail "$what: bas bundle"
  [ "$(cd / && "$WORK/elsewhere/hello" two | tr -d "\r")" = "hello from two" ] || fail "$what: the bundled program"
}

if [ "${2:-}" = deb ]; then
  command -v dpkg-deb >/dev/null || { echo "dpkg-deb not found: skipped"; exit 77; }
  (cd "$WORK" && cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/pkg" > cpack.log 2>&1) ||
    { cat "$WORK/cpack.log"; fail "cpack"; exit 1; }
  deb=$(ls "$WORK"/pkg/*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || { fail "no .deb made"; exit 1; }
  dpkg-deb -f "$deb" Package | grep -qx basrt || fail "package name"
  dpkg-deb -x "$deb" "$WORK/root"
  prefix=$(grep -o 'CPACK_PACKAGING_INSTALL_PREFIX "[^"]*"' "$BUILD/CPackConfig.cmake" | cut -d'"' -f2)
  try "$WORK/root$prefix" "package"
else
  cmake --install "$BUILD" --prefix "$WORK/prefix" > "$WORK/install.log" 2>&1 ||
    { cat "$WORK/install.log"; fail "cmake --install"; exit 1; }
  if [ -f "$BUILD/libbasrt_qt.so" ]; then
    [ -f "$WORK/prefix/lib/basrt/libbasrt_qt.so" ] || fail "window-system module not installed in lib/basrt"
  fi
  try "$WORK/prefix" "install"
fi
[ $failures -eq 0 ] && echo "ok   install ${2:-}"
[ $failures -eq 0 ]
