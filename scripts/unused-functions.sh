#!/bin/sh
# SPDX-License-Identifier: MIT
# The linker's view of code that no program runs: both programs are linked with each
# function in a section of its own and unreferenced sections dropped, and every function
# of the layers' own sources that the linker drops from both is listed. Such a function
# is either used by the tests alone (then it belongs under tests/) or by nothing.
# Usage: unused-functions.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-unused}
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$build"
log=$build/unused.log
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTI_BUILD_TESTS=OFF -DTI_HARDENING=OFF \
  -DCMAKE_CXX_FLAGS="-ffunction-sections -fno-inline" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,--gc-sections -Wl,--print-gc-sections" >"$log" 2>&1 ||
  { cat "$log" >&2; exit 1; }
rm -f "$build/unspool" "$build/retrack"
cmake --build "$build" -j "$jobs" --target unspool retrack >>"$log" 2>&1 ||
  { cat "$log" >&2; exit 1; }
# "removing unused section '.text._ZN...' in file 'LIBRARY(OBJECT)'", once for each program.
# An object of one tool's own library is linked into that program alone; the layers'
# objects into both. An inline function is compiled into every object that uses it and
# kept once: only a function that neither program holds at all is unused.
nm --defined-only "$build/unspool" "$build/retrack" 2>/dev/null | awk '{ print $NF }' |
  sort -u >"$build/kept-symbols"
grep "removing unused section '\.text\." "$log" |
  sed -n "s/.*'\.text\.\([^']*\)' in file '\([^']*\.cc\.o\)).*/\2 \1/p" |
  sed 's/\[.*//; s/ unlikely\./ /; s/ startup\./ /; s/ exit\./ /; s/ hot\./ /' |
  sort | uniq -c | while read -r times object symbol; do
    case $object in *unspool_core.a*|*retrack_core.a*) needed=1 ;; *) needed=2 ;; esac
    [ "$times" -ge "$needed" ] || continue
    grep -qxF "$symbol" "$build/kept-symbols" && continue
    object=${object##*(}
    printf '%s\t%s\n' "${object%.o}" "$(printf '%s' "$symbol" | c++filt)"
  done | grep -v 'std::\|__gnu_cxx\|operator new\|operator delete' | sort -u
