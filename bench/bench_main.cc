// SPDX-License-Identifier: MIT
// The benchmark of the two tools over collections of disk images.
//
//   bench_tools BUILD_DIR
//
// Generates, in a scratch directory, double-sided double-density disks as sector
// images and as track images, then times the release programs of BUILD_DIR as whole
// processes, each against copying the same bytes with cp in the same run:
//   retrack over a batch of track images   against  cp -r of those images;
//   unspool over a batch of sector images  against  cp -r of the tree unspool wrote;
//   one image of each kind                 against  cp of that one file (start-up cost);
// at 50, 500 and 5000 images (scaled by BENCH_SCALE), every figure the median of
// BENCH_RUNS runs (default 5), with the peak resident memory of every child (BENCH_DIR
// chooses where the collection goes, BENCH_KEEP keeps it afterwards, BENCH_VERBOSE shows
// every run). A second table follows: inputs of hostile size and shape (random bytes, no
// data mark, data chains that reach sector 4095 again and again, a full index), each at
// two sizes, with how the tool ended, its time against the growth of the input and its
// peak memory (see hostile_shapes.h). Progress goes to standard error, the tables
// (Markdown) to standard output.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/collection.h"
#include "bench/hostile_shapes.h"
#include "bench/interruption.h"
#include "bench/io_figures.h"
#include "bench/measurement.h"
#include "bench/scratch.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti::bench {
namespace {

namespace fs = std::filesystem;

constexpr double kBatchGoal = 1.25;  // a batch costs at most this much more than cp
constexpr double kSingleGoal = 1.5;  // so does one image, start-up included
constexpr double kScalingSlack = 1.05;  // ten times the images: at most 10.5 times the time
constexpr int kSingleRunsFactor = 4;   // single runs are short: take more of them

struct Options {
  std::string build_dir;
  double scale = 1;
  int runs = 5;
  bool keep = false;
  bool verbose = false;  // every run's times on standard error
};

double number_from_environment(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (*end || !(value > 0)) throw std::runtime_error(std::string(name) + " must be a positive number");
  return value;
}

std::size_t scaled(double count, double scale) {
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(count * scale)));
}

// Where the collection is generated: BENCH_DIR when set, else memory (/dev/shm) when it
// has room for the inputs and outputs of the largest batch, else the temporary directory.
// In memory the figures show what the programs cost rather than how fast the disk
// writes back; on a disk both the tools and cp pay the same write-back.
fs::path scratch_parent(std::size_t most_images, double scale) {
  if (const char* chosen = std::getenv("BENCH_DIR"); chosen && *chosen) return chosen;
  const double needed = static_cast<double>(most_images) * 2.2 * (1440 * 256 + 80 * 6872) +
                        static_cast<double>(hostile_scratch_bytes(scale));
  struct statvfs memory {};
  if (::statvfs("/dev/shm", &memory) == 0 &&
      static_cast<double>(memory.f_bavail) * static_cast<double>(memory.f_frsize) > needed)
    return "/dev/shm";
  return fs::temp_directory_path();
}

std::size_t entries(const fs::path& directory) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++n;
  return n;
}

void expect_success(const ChildCost& cost, const std::vector<std::string>& argv) {
  if (cost.exit_status != 0)
    throw std::runtime_error(argv[0] + " " + argv.back() + " ended with status " +
                             std::to_string(cost.exit_status));
}

// One figure: a tool command and its reference, alternated so that both see the same
// state of the machine. The reference of unspool copies what the tool has just written,
// so the tool runs first. Before each timed run the outputs of the previous one are
// removed and the disk is synced, so no run pays for another's write-back.
struct Figure {
  Series tool, reference;
};

class Bench {
 public:
  Bench(fs::path scratch, bool verbose) : scratch_(std::move(scratch)), verbose_(verbose) {}

  Figure measure(const std::vector<std::string>& tool, const std::vector<std::string>& reference,
                 int runs, const std::function<void()>& check_output) {
    Figure figure;
    for (int r = -1; r < runs; ++r) {  // run -1 warms the caches and checks the output
      stop_if_interrupted();
      fresh_directory(run_dir());
      settle(scratch_);
      ChildCost tool_cost = run_child(tool, run_dir());
      expect_success(tool_cost, tool);
      if (r < 0) check_output();
      fs::remove_all(copy_dir());
      settle(scratch_);
      ChildCost reference_cost = run_child(reference, scratch_);
      expect_success(reference_cost, reference);
      if (r < 0) continue;
      figure.tool.add(tool_cost);
      figure.reference.add(reference_cost);
      if (verbose_)
        std::cerr << "bench:   run " << r + 1 << ": tool " << tool_cost.seconds << " s, reference "
                  << reference_cost.seconds << " s\n";
    }
    fs::remove_all(run_dir());
    fs::remove_all(copy_dir());
    return figure;
  }

  fs::path run_dir() const { return scratch_ / "run"; }
  fs::path copy_dir() const { return scratch_ / "copy"; }

 private:
  fs::path scratch_;
  bool verbose_;
};

std::string set_name(const std::string& kind, std::size_t count) {
  return "sets/" + kind + "-" + std::to_string(count);
}

double size_of(const fs::path& path) { return static_cast<double>(fs::file_size(path)); }

// The largest disk the format holds: 65535 sectors, 255 a track, with a few files, as a
// sector image and as a track image.
void write_largest_disk(const fs::path& directory) {
  fs::create_directories(directory);
  ti::testing::SectorImageBuilder disk(65535, 255);
  for (unsigned k = 0; k < 4; ++k)
    disk.add_file({.name = "FILE" + std::to_string(k)}, ti::testing::pattern_data(200 * 256, k), 2);
  std::string sectors = disk.build();
  sectors.resize(65535u * 256, '\0');
  ti::testing::write_file((directory / "large.v9").string(), sectors);
  ti::testing::write_file((directory / "large.dsk").string(),
                          ti::testing::track_image_from_sectors(
                              sectors, {ti::testing::Density::mfm, ti::testing::CheckBytes::crc, {}}));
}

// The I/O of each tool, counted by tracing whole runs: one image, a batch, and from the
// two what each further image (and each file unspool writes) costs; then the largest
// disk. Every run starts in an empty directory, as the timed runs do.
std::string io_table(const fs::path& scratch, const std::string& retrack, const std::string& unspool,
                     std::size_t batch) {
  if (!can_trace())
    return "strace is not installed here (or may not trace): the I/O figures could not be taken.\n";
  const fs::path run = scratch / "io-run";
  const std::string trace = (scratch / "io-trace").string();
  std::vector<IoRow> rows;
  struct Traced {
    IoCount count;
    long rss = 0;
    double written = 0;  // bytes of the files the run left, the listing file gone
  };
  auto traced = [&](const std::vector<std::string>& argv) {
    fresh_directory(run);
    std::optional<IoCount> count = trace_io(argv, run.string(), trace);
    if (!count) throw std::runtime_error("could not trace " + argv.back());
    Traced out{*count, 0, 0};
    for (const auto& entry : fs::recursive_directory_iterator(run))
      if (entry.is_regular_file()) out.written += static_cast<double>(entry.file_size());
    fresh_directory(run);
    out.rss = run_child(argv, run.string()).peak_rss_kib;
    return out;
  };
  for (const std::string kind : {"retrack", "unspool"}) {
    const bool is_retrack = kind == "retrack";
    const std::string program = is_retrack ? retrack : unspool;
    const std::string images = is_retrack ? "dsk" : "v9";
    const fs::path one = scratch / set_name(images, 1) / image_name(0, "." + images);
    const double input = size_of(one);
    Traced single = traced({program, one.string()});
    Traced many = traced({program, (scratch / set_name(images, batch)).string() + "/*." + images});
    const double n = static_cast<double>(batch);
    rows.push_back({kind + " one image", "run", input, single.written, single.count, single.rss});
    rows.push_back({kind + " batch of " + std::to_string(batch), "run", input * n, many.written,
                    many.count, many.rss});
    IoCount each = per_unit(many.count, single.count, n - 1);
    rows.push_back({kind + " batch", "further image", input, many.written / n, each, 0});
    if (!is_retrack)
      rows.push_back({kind + " batch", "output file (image's share included)", 0,
                      many.written / n / kFilesPerImage, per_unit(each, IoCount{}, kFilesPerImage), 0});
  }
  const fs::path large = scratch / "largest";
  write_largest_disk(large);
  Traced convert = traced({retrack, (large / "large.dsk").string()});
  rows.push_back({"retrack, 65535 sectors (second side reordered on the file)", "run",
                  size_of(large / "large.dsk"), convert.written, convert.count, convert.rss});
  Traced unpack = traced({unspool, (large / "large.v9").string()});
  rows.push_back({"unspool, 65535 sectors, 4 files", "run", size_of(large / "large.v9"),
                  unpack.written, unpack.count, unpack.rss});
  fs::remove_all(large);
  fs::remove_all(run);
  return format_io_table(rows);
}

int run(const Options& options) {
  const fs::path build = fs::canonical(options.build_dir);
  const std::string unspool = (build / "unspool").string();
  const std::string retrack = (build / "retrack").string();
  const std::vector<std::size_t> counts = {scaled(50, options.scale), scaled(500, options.scale),
                                           scaled(5000, options.scale)};

  std::size_t most = *std::max_element(counts.begin(), counts.end());
  std::string base = scratch_parent(most, options.scale) / "ti-bench-XXXXXX";
  if (!::mkdtemp(base.data())) throw std::runtime_error("cannot make a scratch directory");
  const fs::path scratch = base;
  // Removed on every way out (an error, an interruption), unless it is to be kept.
  struct RemoveScratch {
    const fs::path& path;
    bool keep;
    ~RemoveScratch() {
      std::error_code ignored;
      if (keep)
        std::cerr << "bench: kept " << path.string() << "\n";
      else
        fs::remove_all(path, ignored);
    }
  } remove_scratch{scratch, options.keep};
  Bench bench(scratch, options.verbose);

  std::cerr << "bench: generating " << most << " sector images and " << most
            << " track images in " << scratch.string() << "\n";
  write_collection((scratch / "all").string(), most);
  std::vector<std::size_t> sets = counts;
  sets.push_back(1);
  std::sort(sets.begin(), sets.end());
  sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
  for (std::size_t n : sets) {
    link_subset((scratch / "all").string(), (scratch / set_name("dsk", n)).string(), n, ".dsk");
    link_subset((scratch / "all").string(), (scratch / set_name("v9", n)).string(), n, ".v9");
  }

  std::vector<Row> rows;
  for (const std::string kind : {"retrack", "unspool"}) {
    const bool is_retrack = kind == "retrack";
    const std::string program = is_retrack ? retrack : unspool;
    const std::string images = is_retrack ? "dsk" : "v9";
    std::vector<Series> batches;
    for (std::size_t n : counts) {
      std::cerr << "bench: " << kind << " over " << n << " images\n";
      std::vector<std::string> tool = {program, "../" + set_name(images, n) + "/*." + images};
      std::vector<std::string> reference = {"cp", "-r", is_retrack ? set_name(images, n) : "run", "copy"};
      auto check = [&, n] {
        std::size_t made = entries(bench.run_dir());
        if (made != n)
          throw std::runtime_error(kind + " wrote " + std::to_string(made) + " items for " +
                                   std::to_string(n) + " images");
        if (!is_retrack && entries(bench.run_dir() / "DISK0000") != kFilesPerImage)
          throw std::runtime_error("unspool did not write every file of an image");
      };
      Figure figure = bench.measure(tool, reference, options.runs, check);
      rows.push_back(compare(kind + " batch", std::to_string(n), figure.tool, figure.reference, kBatchGoal));
      batches.push_back(figure.tool);
    }

    std::cerr << "bench: " << kind << " on one image\n";
    const std::string one = set_name(images, 1) + "/" + image_name(0, "." + images);
    Figure single = bench.measure({program, "../" + one}, {"cp", one, "copy"},
                                  options.runs * kSingleRunsFactor, [] {});
    rows.push_back(compare(kind + " one image", "1", single.tool, single.reference, kSingleGoal));

    const double growth = static_cast<double>(counts[2]) / static_cast<double>(counts[1]);
    rows.push_back(scaling(kind + " scaling (tool vs tool)",
                           std::to_string(counts[2]) + " / " + std::to_string(counts[1]), batches[2],
                           batches[1], growth * kScalingSlack));
  }

  std::cout << format_table(rows);
  std::cout << "\nEach time is the median of " << options.runs << " runs (" << options.runs * kSingleRunsFactor
            << " for one image) of the whole process; ratio = tool / reference. "
            << "Peak RSS goal: under " << kRssGoalKib / 1024 << " MiB. "
            << "Reference: cp -r of the same track images (retrack), cp -r of the tree unspool wrote "
            << "(unspool), cp of the one file (one image). Disks: " << kTotalSectors << " sectors, "
            << kSectorsPerTrack << " a track, 2 sides; " << kFilesPerImage << " files per sector image. "
            << ::sysconf(_SC_NPROCESSORS_ONLN) << " processors online.\n";

  std::cerr << "bench: counting the I/O with strace\n";
  std::cout << "\nI/O of whole runs, counted with strace -f. Bytes read and written are "
               "those of files (the listing file included; standard input, output and error "
               "left out), next to the size of the images (size read) and of what the run "
               "left (size written). Look-ups are the stat family, on names and on open "
               "files. A further image is what a batch costs beyond one image, per image; an "
               "output file of unspool is that divided by its 24 files.\n\n"
            << io_table(scratch, retrack, unspool, std::max<std::size_t>(counts[0], 2));

  // The collection is no longer needed: the shapes get the room.
  fs::remove_all(scratch / "all");
  fs::remove_all(scratch / "sets");
  std::cout << "\nHostile shapes: each input at two sizes, the tool run on it alone.\n\n"
            << hostile_shapes_table(scratch, {unspool, retrack, options.scale, options.runs, options.verbose})
            << std::flush;

  return 0;
}

}  // namespace
}  // namespace ti::bench

int main(int argc, char** argv) {
  try {
    ti::bench::watch_for_interruption();
    ti::bench::Options options;
    options.build_dir = argc > 1 ? argv[1] : "build";
    options.scale = ti::bench::number_from_environment("BENCH_SCALE", 1);
    options.runs = static_cast<int>(ti::bench::number_from_environment("BENCH_RUNS", 5));
    options.keep = std::getenv("BENCH_KEEP") != nullptr;
    options.verbose = std::getenv("BENCH_VERBOSE") != nullptr;
    return ti::bench::run(options);
  } catch (const std::exception& e) {
    std::cerr << "bench: " << e.what() << "\n";
    return 1;
  }
}
