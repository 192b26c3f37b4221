#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer),
# writes their seed corpora from the test fixture builders into fuzz-corpus/<target>,
# and runs each target for SECONDS. Exits non-zero on any finding; the input that caused
# it is left in fuzz-findings/<target>/.
#
#   sh scripts/fuzz.sh 60
#
# FUZZ_WORKERS (default: one for each processor, at most 16) sets how many processes
# fuzz each target side by side over one corpus (libFuzzer's -jobs): each for the whole
# time, so that a target's executions are those of all its workers together.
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
targets="fuzz_listing_reader fuzz_front_end fuzz_host_file_name fuzz_basic_listing fuzz_extract_image
  fuzz_convert_track_image fuzz_disk_check fuzz_extract_image_on_disk fuzz_flux_image"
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
    fuzz_basic_listing) echo 8192 ;;  # programs of a few dozen lines
    fuzz_listing_reader) echo 4096 ;;
    fuzz_front_end) echo 2048 ;;
    fuzz_extract_image | fuzz_extract_image_on_disk) echo 8192 ;;
    fuzz_convert_track_image) echo 16384 ;;  # two whole tracks of the longer kind
    fuzz_disk_check) echo 16384 ;;  # 64 sectors: index, descriptors and chains
    fuzz_flux_image) echo 16384 ;;  # a header, a track table and a few turns of flux
  esac
}

workers=${FUZZ_WORKERS:-$(nproc 2>/dev/null || echo 1)}
[ "$workers" -le 16 ] || workers=16
[ "$workers" -ge 1 ] || workers=1
programs=$(cd "$build" && pwd)

status=0
for target in $targets; do
  mkdir -p "$findings/$target"
  # Each worker writes its own log, fuzz-N.log, in the directory it is started in.
  logs="$findings/$target.logs"
  rm -rf "$logs"
  mkdir -p "$logs"
  log="$logs/parent.log"
  echo "== $target: $seconds s, $workers worker(s)"
  # No allocation stacks are kept (malloc_context_size=0): recording one for every
  # allocation is a sixth of an execution. A finding's input, run again with the target
  # and ASAN_OPTIONS unset, shows them. The workers read the corpus again as the others
  # add to it, each has its own memory limit, and the run fails when any of them found
  # something.
  if (cd "$logs" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:malloc_context_size=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$programs/$target" -jobs="$workers" -workers="$workers" -max_total_time="$seconds" \
      -max_len="$(max_len "$target")" -timeout=20 -rss_limit_mb=1024 -print_final_stats=1 \
      -artifact_prefix="$findings/$target/" "$corpus/$target" >"$log" 2>&1); then
    runs=$(cat "$logs"/fuzz-*.log | sed -n 's/^stat::number_of_executed_units: *//p' |
      awk '{ n += $1 } END { print n + 0 }')
    echo "   no finding: $runs executions ($((runs / seconds)) a second;" \
      "$((runs / seconds / workers)) a second in each worker)"
  else
    echo "   FINDING: see $logs and $findings/$target/"
    for worker_log in "$logs"/fuzz-*.log; do
      grep -q -e '^==[0-9]*==ERROR' -e 'Test unit written' -e '^SUMMARY' "$worker_log" &&
        tail -n 40 "$worker_log"
    done
    tail -n 20 "$log"
    status=1
  fi
done
exit $status
