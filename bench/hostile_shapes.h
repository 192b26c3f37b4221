// SPDX-License-Identifier: MIT
#pragma once
// The second table of the benchmark: inputs of hostile size and shape, each at two sizes.
//
// Damaged disks and strangers' files are the normal input of the tools, so whatever an
// image holds, a run is to end (with a result, a rejection or a failure report), take
// time in proportion to what it reads and writes, and hold the same small memory
// whatever the size. Each shape is run at a small and a ten times larger size (scaled by
// BENCH_SCALE) as a whole process under a time limit; the table shows the times, their
// ratio against the ratio of the sizes, how the tool ended and its peak memory.
#include <cstdint>
#include <filesystem>
#include <string>

namespace ti::bench {

struct HostileOptions {
  std::string unspool, retrack;  // the programs
  double scale = 1;
  int runs = 5;
  bool verbose = false;
};

// The scratch room the shapes need at this scale (inputs and the largest output).
std::uint64_t hostile_scratch_bytes(double scale);

// Generates the shapes under scratch, measures them and returns the table (Markdown) with
// its notes. Removes what it generated.
std::string hostile_shapes_table(const std::filesystem::path& scratch, const HostileOptions& options);

}  // namespace ti::bench
