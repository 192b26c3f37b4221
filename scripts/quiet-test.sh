#!/bin/sh
# SPDX-License-Identifier: MIT
# `make test`: configures and builds everything, then runs every test, with all that
# CMake, make, the compiler and CTest say going to BUILD_DIR/test.log. The terminal is
# shown only what a reader wants: the output of each failing test, CTest's closing
# summary (its line "100% tests passed, 0 tests failed out of N" included, which CI
# reads), and where the whole log is. A build that fails shows its last lines.
#   CONFIGURE="cmake -S . -B build ..." CMAKE=cmake sh scripts/quiet-test.sh BUILD_DIR JOBS
set -u
build=$1
jobs=$2
mkdir -p "$build"
log=$build/test.log
: > "$log"

if ! { $CONFIGURE && $CMAKE --build "$build" -j "$jobs"; } >>"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "make test: the build failed; all of its output is in $log" >&2
  exit 1
fi
touch "$build/make-build.stamp"

rm -f "$build/ctest-results.xml"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" \
  --output-junit ctest-results.xml >>"$log" 2>&1
status=$?

# The failing tests' own lines (from a test's "***Failed" line to the next test's line),
# then the summary from its percentage line on.
awk '
  /^ +Start +[0-9]+: / { next }
  /^ *[0-9]+\/[0-9]+ Test +#/ { failing = ($0 ~ /\*\*\*|  Not Run/) }
  /tests passed, .* tests failed out of/ { summary = 1; failing = 0 }
  failing || summary { print }
' "$log"
if [ "$status" -ne 0 ]; then
  echo "make test: tests failed; the whole run is in $log" >&2
  exit "$status"
fi
