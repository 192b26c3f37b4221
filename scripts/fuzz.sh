#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer),
# writes their seed corpora from the test fixture builders into fuzz-corpus/<target>,
# and runs each target for SECONDS. Exits non-zero on any finding; the input that caused
# it is left in fuzz-findings/<target>/.
#
#   sh scripts/fuzz.sh 60
set -eu
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
# Absolute: the per-image targets change into their scratch directory.
corpus=$(pwd)/fuzz-corpus
findings=$(pwd)/fuzz-findings

# Optimised, with the sanitizers' checks all kept: an unoptimised build spends most of
# each execution in calls that the optimiser folds away.
cmake -S . -B "$build" -DTI_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTI_WERROR=ON >/dev/null
targets="fuzz_listing_reader fuzz_front_end fuzz_host_file_name fuzz_extract_image fuzz_convert_track_image
  fuzz_extract_image_on_disk"
# shellcheck disable=SC2086
cmake --build "$build" -j "${FUZZ_JOBS:-2}" --target $targets make_fuzz_seeds

"$build/make_fuzz_seeds" "$corpus"

# The targets run over an in-memory host, except fuzz_extract_image_on_disk, which
# writes its files in a scratch directory of its own below TMPDIR; a memory file system keeps that fast where there is one. A target that ends on
# a finding cannot clean up, so they get a directory that this script removes afterwards.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=/dev/shm
fi
TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/ti-fuzz-run.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT INT TERM

# Longest input per target: images stay small enough for fast executions, as a chain can
# copy the whole image again and again.
max_len() {
  case $1 in
    fuzz_host_file_name) echo 10 ;;
    fuzz_listing_reader) echo 4096 ;;
    fuzz_front_end) echo 2048 ;;
    fuzz_extract_image | fuzz_extract_image_on_disk) echo 8192 ;;
    fuzz_convert_track_image) echo 16384 ;;  # two whole tracks of the longer kind
  esac
}

status=0
for target in $targets; do
  mkdir -p "$findings/$target"
  log="$findings/$target.log"
  echo "== $target: $seconds s"
  # No allocation stacks are kept (malloc_context_size=0): recording one for every
  # allocation is a sixth of an execution. A finding's input, run again with the target
  # and ASAN_OPTIONS unset, shows them.
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:malloc_context_size=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
      -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/$target/" "$corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    took=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "   no finding: $runs executions ($took a second)"
  else
    echo "   FINDING: see $log and $findings/$target/"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
