// SPDX-License-Identifier: MIT
#include "bench/hostile_shapes.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <vector>

#include "bench/child_process.h"
#include "bench/hostile_images.h"
#include "bench/interruption.h"
#include "bench/measurement.h"
#include "bench/scratch.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti::bench {
namespace {

namespace fs = std::filesystem;

// Measures how the tools cope with hostile disk images and reports the results as a Markdown
// table. shapes describes each kind of input at a small and a large size, with a function that
// makes the file only when called. hostile_shapes_table makes both files of a shape, has measure
// run the tool on each, and passes both outcomes to verdict, since linear time and steady memory
// can only be judged from the pair. Shapes take turns in one scratch directory.
constexpr std::uint64_t kMegabyte = 1000000;
constexpr unsigned kTimeLimitSeconds = 60;   // far beyond any expected run: a hang
constexpr double kLinearSlack = 1.1;         // time may grow 10% faster than the size
constexpr long kRssGrowthSlackKib = 256;     // page-level noise between two runs
constexpr unsigned kLargestTotal = 65535;    // the most that a volume block can claim
constexpr std::size_t kEndingWidth = 72;     // of the "ended with" text in the table

// What one size of a shape is: how to make its input, and the figure that measures it.
struct Size {
  std::string label;   // shown in the table
  double amount;       // for the size ratio: bytes, files or sectors written
  std::string image;   // file name under the shape directory (8 + 3)
  std::function<void(const fs::path&)> generate;
};

struct Shape {
  std::string what;
  bool retrack;  // else unspool
  Size small, large;
};

// exit_status, timed_out, ending and written come from the first, untimed run; series holds the
// timed runs, or that first run alone when it hit the time limit.
struct ShapeRun {
  Series series;
  int exit_status = -1;
  bool timed_out = false;
  std::string ending;      // how the tool ended, in words
  std::uintmax_t written = 0;  // bytes the tool left in its directory
};

std::string megabytes(double bytes) {
  if (bytes < kMegabyte) return fixed(bytes / 1000, 0, " kB");
  return fixed(bytes / kMegabyte, bytes < 10 * kMegabyte ? 1 : 0, " MB");
}

std::string counted(std::uint64_t n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// Rounds before applying the floor: 8 at scale 0.1 is 0.8, becomes 1 and is then raised to a least
// of 2.
std::uint64_t scaled(double amount, double scale, std::uint64_t least) {
  return std::max<std::uint64_t>(least, static_cast<std::uint64_t>(std::llround(amount * scale)));
}

// The last line the tool printed that is not empty: a failure report, a rejection or the
// last progress line. Only the tail of the console output is read, which may be long.
std::string last_line(const fs::path& console) {
  std::ifstream in(console, std::ios::binary);
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  // A console file of 10000 bytes is read from offset 5904, one of 4096 bytes or less from its
  // start.
  std::streamoff from = std::max<std::streamoff>(0, size - 4096);
  in.seekg(from);
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  // A carriage return also ends a line here, so of a progress line redrawn in place only the last
  // state is kept. With no break in the tail, all of it is the line.
  std::size_t start = tail.find_last_of("\r\n");
  std::string line = start == std::string::npos ? tail : tail.substr(start + 1);
  std::replace(line.begin(), line.end(), '|', '/');  // keeps the Markdown table whole
  if (line.size() > kEndingWidth) line = line.substr(0, kEndingWidth - 3) + "...";
  return line;
}

// The time limit is tested first because a child killed at it did not exit normally either and
// could otherwise be reported as killed by a signal.
std::string ending(const ChildCost& cost, const fs::path& console) {
  if (cost.timed_out) return "did not finish: killed after " + std::to_string(kTimeLimitSeconds) + " s";
  if (cost.exit_status < 0) return "killed by a signal";
  if (cost.exit_status == 0) return "status 0: normal end";
  return "status " + std::to_string(cost.exit_status) + ": " + last_line(console);
}

// Adds up file lengths rather than disk blocks, in subdirectories too, so holes count in full.
std::uintmax_t bytes_under(const fs::path& directory) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(directory))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

// Runs the tool on one input: a first run that shows how it ends and what it writes,
// then the timed runs, each in a fresh directory after a sync.
ShapeRun measure(const std::string& program, const fs::path& image, const fs::path& scratch,
                const HostileOptions& options) {
  const fs::path run_dir = scratch / "run";
  ChildOptions child;
  child.output_path = (scratch / "console.txt").string();
  child.time_limit_seconds = kTimeLimitSeconds;
  // The child starts inside run_dir, so the image path must lead from there, as in
  // ../hostile/random1.dsk. A program path with a slash is not adjusted and so has to be absolute.
  const std::vector<std::string> argv = {program, fs::relative(image, run_dir).string()};
  ShapeRun outcome;
  for (int r = -1; r < options.runs; ++r) {
    stop_if_interrupted();
    // Emptied before the sync, so that the work of deleting the previous output stays out of the
    // measured time.
    fresh_directory(run_dir);
    settle(scratch);
    ChildCost cost = run_child(argv, run_dir.string(), child);
    if (r < 0) {
      outcome.exit_status = cost.exit_status;
      outcome.timed_out = cost.timed_out;
      // This and the byte count have to be taken now, because the next run empties both the
      // console file and run_dir.
      outcome.ending = ending(cost, child.output_path);
      outcome.written = bytes_under(run_dir);
      if (cost.timed_out) {  // a hang is measured once: its time is the limit
        outcome.series.add(cost);
        break;
      }
      continue;
    }
    outcome.series.add(cost);
    if (options.verbose)
      std::cerr << "bench:   run " << r + 1 << ": " << cost.seconds << " s, " << cost.peak_rss_kib
                << " KiB\n";
  }
  fs::remove_all(run_dir);
  fs::remove(child.output_path);
  return outcome;
}

std::vector<Shape> shapes(double scale) {
  // Rounded to whole megabytes before the large size is made from it, so the size ratio stays
  // exactly 10: scale 0.25 gives 2.5, rounded to 3, hence 3 and 30 MB.
  const std::uint64_t random_small = scaled(10, scale, 1) * kMegabyte;
  const std::uint64_t behind_small = scaled(4, scale, 1) * kMegabyte;
  // At least 2, since the small size is one file and the pair needs two different sizes.
  const unsigned chain_large = static_cast<unsigned>(scaled(8, scale, 2));
  const unsigned per_file = static_cast<unsigned>(scaled(24, scale, 1));

  auto random_size = [](std::uint64_t bytes, const std::string& image, std::uint32_t seed,
                        bool no_data_mark, bool behind_volume_block) {
    // The amount leaves out the volume block track put in front, so size ratios compare the random
    // bytes alone. The inner function captures by value because it is called after shapes has
    // returned.
    return Size{megabytes(static_cast<double>(bytes)), static_cast<double>(bytes), image,
                [=](const fs::path& path) {
                  std::string prefix = behind_volume_block ? volume_block_track(kLargestTotal) : "";
                  write_random_image(path.string(), prefix, bytes, seed, no_data_mark);
                }};
  };
  auto chain_size = [](unsigned files, const std::string& image) {
    return Size{counted(files, "file") + " in 4096 sectors",
                static_cast<double>(files), image,
                [=](const fs::path& path) { ti::testing::write_file(path.string(), long_chain_image(files)); }};
  };
  // Only the sectors per file follow the scale; the file counts stay at 12 and 127, a size ratio
  // of about 10.58.
  auto index_size = [per_file](unsigned files, const std::string& image) {
    return Size{counted(files, "file") + " of " + counted(per_file, "sector"),
                static_cast<double>(files), image,
                [=](const fs::path& path) { ti::testing::write_file(path.string(), full_index_image(files, per_file)); }};
  };

  return {
      {"track image of random bytes", true, random_size(random_small, "random1.dsk", 1, false, false),
       random_size(random_small * 10, "random2.dsk", 2, false, false)},
      {"random bytes behind a volume block of 65535 sectors", true,
       random_size(behind_small, "behind1.dsk", 3, false, true),
       random_size(behind_small * 10, "behind2.dsk", 4, false, true)},
      {"track image with no data mark (random, no 0xFB/0xF8)", true,
       random_size(random_small, "nomark1.dsk", 5, true, false),
       random_size(random_small * 10, "nomark2.dsk", 6, true, false)},
      {"chains of 76 runs reaching file sector 4095 again and again", false,
       chain_size(1, "chains1.v9"), chain_size(chain_large, "chains2.v9")},
      {"index of 127 files", false, index_size(12, "index1.v9"), index_size(127, "index2.v9")},
  };
}

// Judges one row: finishing and peak memory apply to both sizes, growth only to the large one. A
// nonzero status is no miss as long as the tool ended by itself, because rejecting an image is an
// accepted outcome.
std::string verdict(const ShapeRun& small, const ShapeRun& large, double time_ratio, double size_ratio,
                    bool is_large) {
  std::string missed;
  auto miss = [&](const char* what) { missed += missed.empty() ? what : std::string(", ") + what; };
  const ShapeRun& own = is_large ? large : small;
  if (own.timed_out || own.exit_status < 0) miss("did not finish");
  if (own.series.peak_rss_kib >= kRssGoalKib) miss("memory");
  if (is_large) {
    // With a size ratio of 10, a time ratio of 11.2 misses and 10.9 passes.
    if (time_ratio > size_ratio * kLinearSlack) miss("not linear");
    // A small run that peaks at 4000 KiB allows the large one up to 4256.
    if (large.series.peak_rss_kib > small.series.peak_rss_kib + kRssGrowthSlackKib) miss("memory grows");
  }
  return missed.empty() ? "yes" : "no (" + missed + ")";
}

std::string mib(long kib) { return fixed(static_cast<double>(kib) / 1024.0, 2, " MiB"); }

}  // namespace

// At scale 1 the chains' term wins with 320 MB, which makes 340 MB with the room added. Scales
// below 0.125 count as 0.125, which gives 60 MB.
std::uint64_t hostile_scratch_bytes(double scale) {
  // The largest shape at a time: the chains' output (8 files of about 38 MB) or the two
  // random images of 10 and 100 MB, whichever is more, and some room besides.
  return static_cast<std::uint64_t>(std::max(8 * 40.0, 110.0 + 17.0) * static_cast<double>(kMegabyte) *
                                    std::max(scale, 0.125)) +
         20 * kMegabyte;
}

// Uses hostile and run below scratch and removes them again, so neither may hold anything worth
// keeping.
std::string hostile_shapes_table(const fs::path& scratch, const HostileOptions& options) {
  const fs::path inputs = scratch / "hostile";
  std::string table =
      "| shape | tool | size | time | time ratio | size ratio | written | ended with | peak RSS | goal met |\n"
      "|---|---|---:|---:|---:|---:|---:|---|---:|---|\n";
  for (const Shape& shape : shapes(options.scale)) {
    const std::string tool = shape.retrack ? "retrack" : "unspool";
    const std::string& program = shape.retrack ? options.retrack : options.unspool;
    fresh_directory(inputs);
    std::cerr << "bench: hostile shape: " << shape.what << "\n";
    shape.small.generate(inputs / shape.small.image);
    shape.large.generate(inputs / shape.large.image);
    ShapeRun small = measure(program, inputs / shape.small.image, scratch, options);
    ShapeRun large = measure(program, inputs / shape.large.image, scratch, options);
    fs::remove_all(inputs);

    // A small median of zero cannot be divided by; the ratio is then 0, which the linear check
    // accepts.
    const double time_ratio = small.series.median() > 0 ? large.series.median() / small.series.median() : 0;
    const double size_ratio = shape.large.amount / shape.small.amount;
    // The ratios describe the pair and appear only in the large row, whose shape cell stays blank.
    for (bool is_large : {false, true}) {
      const Size& size = is_large ? shape.large : shape.small;
      const ShapeRun& outcome = is_large ? large : small;
      table += "| " + (is_large ? std::string("") : shape.what) + " | " + tool + " | " + size.label +
               " | " + fixed(outcome.series.median(), 3, " s") + " | " +
               (is_large ? fixed(time_ratio, 2, "x") : "") + " | " +
               (is_large ? fixed(size_ratio, 2, "x") : "") + " | " +
               megabytes(static_cast<double>(outcome.written)) + " | " + outcome.ending + " | " +
               mib(outcome.series.peak_rss_kib) + " | " +
               verdict(small, large, time_ratio, size_ratio, is_large) + " |\n";
    }
  }
  // The limits in the first paragraph come from the constants and follow them. The figures in the
  // second are fixed words for scale 1, such as 16.8 MB for 65535 sectors of 256 bytes (16776960
  // bytes), and have to be edited by hand when a shape changes.
  table += "\nEach time is the median of " + std::to_string(options.runs) +
           " runs of the whole process (after one run that shows how it ends), under a time limit of " +
           std::to_string(kTimeLimitSeconds) +
           " s. Goals: the tool ends (status 0 normal end, 1 failure report, 2 image of the wrong "
           "kind); time ratio (large / small) at most " +
           fixed(kLinearSlack, 1, "") +
           " times the size ratio (linear, or less when the tool stops early); peak RSS under " +
           std::to_string(kRssGoalKib / 1024) + " MiB at both sizes and at most " +
           std::to_string(kRssGrowthSlackKib) +
           " KiB more at the large one. Size ratio: bytes of the image (track images), files "
           "(sector images). Written: bytes the tool left in its directory.\n"
           "\nRandom bytes fail the volume check at their first byte of a data mark's value, so "
           "retrack reads a few hundred bytes whatever the size. Behind a volume block that passes "
           "and claims 65535 sectors, retrack looks for the tracks by their ID fields, finds few "
           "among random bytes, and writes the whole disk that the block claims (16.8 MB), each "
           "sector it did not find as zeros and named (status 4): the time is that of the disk "
           "claimed, whatever the image's size. With no data mark the first scan runs "
           "to the end of the image and ends in error 5. The long chains copy from each run's start "
           "to the end of the 4096-sector image, about 38 MB a file. The index of 127 files is the "
           "largest with an end mark.\n";
  return table;
}

}  // namespace ti::bench
