#!/bin/sh
# SPDX-License-Identifier: MIT
# Fails unless every test of a CTest run ran: reads the JUnit file that
# `ctest --output-junit` wrote and lists each test that was skipped or disabled. CI
# counts such a test as failed, since a test that does not run proves nothing.
#
#   sh scripts/check-test-results.sh build/ctest-results.xml
set -eu

results=${1:?usage: check-test-results.sh ctest-results.xml}
if [ ! -f "$results" ]; then
  echo "check-test-results: $results is missing: no test results were written" >&2
  exit 1
fi

total=$(sed -n 's/^[[:space:]]*tests="\([0-9]*\)".*/\1/p' "$results" | head -n 1)
if [ -z "$total" ] || [ "$total" -eq 0 ]; then
  echo "check-test-results: no test ran ($results)" >&2
  exit 1
fi
not_run=$(grep -o '<testcase name="[^"]*" [^>]*status="\(notrun\|disabled\)"' "$results" |
  sed 's/<testcase name="\([^"]*\)".*status="\([a-z]*\)"/  \1 (\2)/' || true)
if [ -n "$not_run" ]; then
  echo "check-test-results: these tests did not run, which counts as a failure here:" >&2
  echo "$not_run" >&2
  exit 1
fi
echo "All $total tests ran."
