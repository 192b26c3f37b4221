#!/bin/sh
# SPDX-License-Identifier: MIT
# Times the release programs of a build directory against cp, then on inputs of hostile
# size and shape, and prints the two tables.
#   sh bench/run.sh [BUILD_DIR]
# BENCH_SCALE (default 1) scales the image counts 50 / 500 / 5000 (0.1 makes a quick run);
# BENCH_RUNS (default 5) sets the timed runs per figure, whose median is taken;
# BENCH_DIR chooses where the collection is generated (default: /dev/shm when it has
# room, else TMPDIR); BENCH_KEEP keeps it afterwards; BENCH_VERBOSE shows every run.
set -eu
build_dir=${1:-build}
if [ ! -x "$build_dir/unspool" ] || [ ! -x "$build_dir/retrack" ]; then
  echo "bench: no programs in $build_dir; build it first (make build BUILD_DIR=$build_dir)" >&2
  exit 1
fi
cmake --build "$build_dir" --target bench_tools >/dev/null ||
  { echo "bench: bench_tools needs the test fixtures (GoogleTest must be installed)" >&2; exit 1; }
exec "$build_dir/bench_tools" "$build_dir"
