#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the Windows build's tests under Wine. The Wine prefix lives inside the build tree
# (BUILD/wine) and its server is started once and kept for the whole run, so that each
# test process starts in a fraction of a second; the server ends with the run.
set -eu
build=${1:-build-windows}
jobs=${2:-2}

WINEPREFIX="$(cd "$build" && pwd)/wine"
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# The server first (it fails only when one already serves this prefix), then the prefix.
"$wineserver" -p || true
trap '"$wineserver" -k 2>/dev/null || true' EXIT INT TERM
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  echo "== a Wine prefix in $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi
# The first program of a session starts Wine's own services, which stay for the session
# and keep the standard handles they were given: started here, they hold /dev/null rather
# than the pipes through which ctest reads a test's output (and would wait for ever).
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || wine=wine
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true

# Every Windows process is a Unix process of its own, whose loader must first reserve the
# fixed address ranges that Windows programs expect. With the address space laid out at
# random, the kernel now and then puts a new process's stack or vdso in one of them, and
# that process dies before it has started: CreateProcess fails with ERROR_INTERNAL_ERROR
# (1359) once in some thousand starts, under load more often, and the test that starts
# the most programs failed with exit status 127. The suite therefore runs with the
# address space laid out the same way every time (setarch -R, inherited by every
# process Wine starts), where each start succeeds.
norandom=""
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
  norandom="setarch $(uname -m) -R"
fi

# A run in which no test ran fails; CI reads the results to fail on a skipped test.
rm -f "$build/ctest-results.xml"
$norandom ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" \
  --output-junit ctest-results.xml
