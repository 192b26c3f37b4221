#!/bin/sh
# SPDX-License-Identifier: MIT
# The suite's own mutation check: each fault of a list is put into the program code, the
# build and the whole suite are run, and the fault is taken out again. A fault the suite
# does not catch is a survivor: it needs a test, or a note saying why it is equivalent.
#
#   sh scripts/mutation.sh FAULTS [BUILD_DIR]
#
# FAULTS holds one fault a line, three fields separated by " | ":
#   file | the text as it stands (found exactly once) | the text in its place
# where "\n" stands for a line end.
# Blank lines and lines starting with "#" are skipped. Prints a line per fault
# (caught, SURVIVED, not applied: the text was not found exactly once, or does not
# build) and the count
# of each. The working tree is restored after every fault, also when interrupted.
# MUTATION_JOBS sets the parallel jobs of the builds and the suite (default: every processor).
set -eu
cd "$(dirname "$0")/.."
faults=$1
build=${2:-build-mutation}
jobs=${MUTATION_JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$build"
log=$build/mutation.log
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1
cmake --build "$build" -j "$jobs" >>"$log" 2>&1

saved=""
restore() { [ -n "$saved" ] && cp "$saved" "$current" && rm -f "$saved"; saved=""; }
trap 'restore; exit 130' INT TERM HUP

caught=0 survived=0 skipped=0 n=0
while IFS= read -r line; do
  case $line in '' | '#'*) continue ;; esac
  n=$((n + 1))
  current=$(printf '%s' "$line" | awk -F ' [|] ' '{print $1}')
  if ! python3 - "$line" <<'PY'
import sys
file, old, new = sys.argv[1].split(" | ", 2)
old, new = old.replace("\\n", "\n"), new.replace("\\n", "\n")
text = open(file, encoding="latin-1").read()
if text.count(old) != 1:
    sys.exit(1)
open(file + ".mutation-saved", "w", encoding="latin-1").write(text)
open(file, "w", encoding="latin-1").write(text.replace(old, new))
PY
  then
    printf '%s\n' "$n not applied: $line"
    skipped=$((skipped + 1))
    continue
  fi
  saved=$current.mutation-saved
  if ! cmake --build "$build" -j "$jobs" >>"$log" 2>&1; then
    printf '%s\n' "$n does not build: $line"
    skipped=$((skipped + 1))
  elif ctest --test-dir "$build" -j "$jobs" --no-tests=error >>"$log" 2>&1; then
    printf '%s\n' "$n SURVIVED: $line"
    survived=$((survived + 1))
  else
    printf '%s\n' "$n caught: $line"
    caught=$((caught + 1))
  fi
  restore
done <"$faults"
cmake --build "$build" -j "$jobs" >>"$log" 2>&1 || true
echo "$caught caught, $survived survived, $skipped not applied or not built"
