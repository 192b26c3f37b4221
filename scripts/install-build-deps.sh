#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs what the build needs when it is missing: a C++20 compiler, CMake, make,
# GoogleTest, zlib's headers (flux images), MAME's floptool (mame-tools, which the tests
# have read the HFE images the tools write and write the MFI images the tools read) and
# (on Debian-like systems) dpkg-dev; with --fuzz also clang with its fuzzer
# and sanitizer run-times, with --bench also strace, with --windows the mingw-w64 cross
# compiler, its zlib, GoogleTest's sources and Wine. Uses apt-get on Debian-like systems (as root);
# elsewhere it says what to get. The installation says one line; what apt-get and dpkg
# print goes to build/install-deps.log (TI_DEPS_LOG), shown only when it fails.
set -eu
log=${TI_DEPS_LOG:-build/install-deps.log}

missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v make >/dev/null 2>&1 || missing="$missing make"
command -v g++ >/dev/null 2>&1 || command -v clang++ >/dev/null 2>&1 || missing="$missing g++"
if [ ! -f /usr/include/gtest/gtest.h ] && [ ! -f /usr/local/include/gtest/gtest.h ] &&
   [ ! -f /opt/homebrew/include/gtest/gtest.h ]; then
  missing="$missing libgtest-dev"
fi
[ -f /usr/include/zlib.h ] || [ -f /usr/local/include/zlib.h ] ||
  [ -f /opt/homebrew/include/zlib.h ] || missing="$missing zlib1g-dev"
command -v floptool >/dev/null 2>&1 || missing="$missing mame-tools"
# On Debian-like systems: dpkg-buildflags for the hardening flags of the release build,
# dpkg-shlibdeps for the library dependencies of the package.
if command -v dpkg >/dev/null 2>&1 && ! command -v dpkg-buildflags >/dev/null 2>&1; then
  missing="$missing dpkg-dev"
fi
if [ "${1:-}" = "--fuzz" ]; then
  command -v clang++ >/dev/null 2>&1 || missing="$missing clang"
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    missing="$missing libclang-rt-dev"
fi
# The benchmark counts system calls and bytes with strace.
if [ "${1:-}" = "--bench" ]; then
  command -v strace >/dev/null 2>&1 || missing="$missing strace"
fi
if [ "${1:-}" = "--windows" ]; then
  # The cross compiler, GoogleTest's sources to build for Windows, Wine to run the tests,
  # and groff for the plain-text manual pages of the zip.
  command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 ||
    missing="$missing g++-mingw-w64-x86-64"
  [ -f /usr/src/googletest/CMakeLists.txt ] || missing="$missing googletest"
  [ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || missing="$missing libz-mingw-w64-dev"
  [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1 || missing="$missing wine64"
  command -v wineboot >/dev/null 2>&1 || missing="$missing wine"
  command -v groff >/dev/null 2>&1 || missing="$missing groff"
fi
[ -z "$missing" ] && exit 0

# Runs the package manager with its output in the log; on a failure the log's end is
# shown.
quietly() {
  if ! "$@" >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "install-build-deps: the installation failed; all of its output is in $log" >&2
    exit 1
  fi
}

if command -v apt-get >/dev/null 2>&1; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || sudo=none
    [ "$sudo" = none ] || sudo=sudo
  fi
  if [ "$sudo" != none ]; then
    mkdir -p "$(dirname "$log")"
    : > "$log"
    echo "Installing build dependencies${sudo:+ with sudo}:$missing (details in $log)"
    quietly $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    # shellcheck disable=SC2086
    quietly $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      --no-install-recommends $missing
    exit 0
  fi
fi
echo "Missing build dependencies:$missing" >&2
echo "Install them with your package manager (macOS: brew install cmake googletest)." >&2
exit 1
