#!/bin/sh
# SPDX-License-Identifier: MIT
# Line coverage of each layer folder by the whole suite, the programs' end-to-end tests
# included (the programs are built with the same counts, so every run of them adds to
# them): a table for the reader, with no threshold. Usage: coverage.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-coverage}
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$build"
log=$build/coverage.log

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTI_COVERAGE=ON >"$log" 2>&1 ||
  { cat "$log" >&2; exit 1; }
cmake --build "$build" -j "$jobs" >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
# Each object's counts file is made beforehand, empty and writable by all, so that the
# runs of the programs as another user (the shared-directory tests) add theirs too.
find "$build" -name '*.gcda' -delete
find "$build" -name '*.gcno' | while read -r gcno; do
  gcda=${gcno%.gcno}.gcda
  : >"$gcda" && chmod 666 "$gcda"
done
# The suite proper runs in the ordinary build. Tests that run a program under a
# file-size limit are left out here: its counts files would be cut at the limit, and the
# counts of every later run with them.
ctest --test-dir "$build" -j "$jobs" --no-tests=error -E 'FileSizeLimit' >>"$log" 2>&1 ||
  { tail -40 "$log" >&2; echo "coverage: the suite failed (log: $log)" >&2; exit 1; }

# gcov prints, for each source file an object was compiled from, "File 'PATH'" and
# "Lines executed:P% of N". Only a source's own object counts for it (a header's inline
# code is counted in every object that includes it), and only the layers' sources:
# tests/ and bench/ are left out.
root=$(pwd)
find "$build" -name '*.gcno' ! -path '*/tests/*' ! -path '*/bench/*' | while read -r gcno; do
  (cd "$(dirname "$gcno")" && gcov -n "$(basename "$gcno")" 2>/dev/null) |
    awk -v root="$root/" -v own="$(basename "$gcno" .gcno)" '
      /^File / { file = substr($2, 2, length($2) - 2); next }
      /^Lines executed:/ {
        n = split(file, parts, "/")
        if (index(file, root) == 1 && parts[n] == own) {
          split($2, p, ":"); sub("%", "", p[2])
          rel = substr(file, length(root) + 1)
          print rel, p[2], $4
        }
        file = ""
      }'
done | sort -u | awk '
  { split($1, parts, "/"); layer = parts[1]
    if (layer == "tests" || layer == "bench") next
    total[layer] += $3; hit[layer] += $2 * $3 / 100
    all += $3; allhit += $2 * $3 / 100 }
  END {
    printf "%-10s %8s %8s %7s\n", "layer", "lines", "run", "cover"
    for (layer in total)
      printf "%-10s %8d %8d %6.1f%%\n", layer, total[layer], hit[layer] + 0.5,
             100 * hit[layer] / total[layer] | "sort"
    close("sort")
    printf "%-10s %8d %8d %6.1f%%\n", "all", all, allhit + 0.5, 100 * allhit / all
  }'
