#!/bin/sh
# SPDX-License-Identifier: MIT
# Times the release programs of a build directory against cp on two file systems (the
# tmpfs of /dev/shm, when it has room, and the one that holds the build directory), one
# table each, then counts their I/O and runs them on inputs of hostile size and shape;
# then decodes flux captures and runs retrack over a batch of them (bench/flux_main.cc).
#   sh bench/run.sh [BUILD_DIR]
# BENCH_SCALE (default 1) scales the image counts 20 / 200 / 2000 (0.1 makes a quick run);
# BENCH_RUNS (default 5) sets the timed runs per figure, whose median is taken;
# BENCH_DIR names the one place to measure in instead of the two; BENCH_KEEP keeps the
# scratch directories afterwards; BENCH_VERBOSE shows every run.
set -eu
build_dir=${1:-build}
if [ ! -x "$build_dir/unspool" ] || [ ! -x "$build_dir/retrack" ]; then
  echo "bench: no programs in $build_dir; build it first (make build BUILD_DIR=$build_dir)" >&2
  exit 1
fi
cmake --build "$build_dir" --target bench_tools bench_flux >/dev/null ||
  { echo "bench: bench_tools needs the test fixtures (GoogleTest must be installed)" >&2; exit 1; }
"$build_dir/bench_tools" "$build_dir"
# Flux images: the decode rate on one core, and retrack over a batch of SCP captures.
echo
exec "$build_dir/bench_flux" "$build_dir"
