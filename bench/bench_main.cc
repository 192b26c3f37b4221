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
// at 20, 200 and 2000 images (scaled by BENCH_SCALE), every figure the median of
// BENCH_RUNS runs (default 5), with the peak resident memory of every child. Each figure
// is taken on two file systems: the tmpfs of /dev/shm (when it has room) and the file
// system that holds the build directory, one table each (BENCH_DIR instead names the
// one place to measure in; BENCH_KEEP keeps the scratch directories afterwards,
// BENCH_VERBOSE shows every run). The I/O table follows (strace), then inputs of hostile
// size and shape (random bytes, no data mark, data chains that reach sector 4095 again
// and again, a full index), each at two sizes, with how the tool ended, its time against
// the growth of the input and its peak memory (see hostile_shapes.h). Progress goes to
// standard error, the tables (Markdown) to standard output.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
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

// The goals, tool time / cp time: retrack's batches of 200 images and more, and one image
// of either tool, start-up included, take no longer than cp; unspool's batches, which
// write each file in one call where cp -r makes several, take at most 0.85 of cp -r. The
// smallest batch is mostly start-up and noise: 1.25 there for retrack. And every batch
// takes at most 1.25 times its floor program's time (floor_retrack.cc, floor_unspool.cc:
// the system calls of the job and nothing else), which is what the checks, the names,
// the listing, the lock and the console may cost on top.
constexpr double kRetrackSmallBatchGoal = 1.25;
constexpr double kRetrackBatchGoal = 1.0;
constexpr double kUnspoolBatchGoal = 0.85;
constexpr double kSingleGoal = 1.0;
constexpr double kFloorGoal = 1.25;
constexpr double kScalingSlack = 1.05;  // ten times the images: at most 10.5 times the time
// Reading a batch of HFE images, whose cells are decoded bit by bit, against reading the
// same disks as PC99 track images: at most twice the time.
constexpr double kHfeBatchGoal = 2.0;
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

// The bytes a place must have free for the collection of most images, the outputs and
// copies of its largest batch, and (first place only) the hostile inputs.
// The HFE images: the middle batch's count (200 at scale 1), a tenth of the largest.
std::size_t hfe_batch(std::size_t most_images) { return std::max<std::size_t>(1, most_images / 10); }

double bytes_needed(std::size_t most_images, double scale, bool hostile) {
  return static_cast<double>(most_images) * 2.2 * (1440 * 256 + 80 * 6872) +
         static_cast<double>(hfe_batch(most_images)) * 1.1 * 1004544 +
         (hostile ? static_cast<double>(hostile_scratch_bytes(scale)) : 0.0);
}

double free_bytes(const fs::path& directory) {
  struct statvfs room {};
  if (::statvfs(directory.c_str(), &room) != 0) return 0;
  return static_cast<double>(room.f_bavail) * static_cast<double>(room.f_frsize);
}

// The name of the file system that holds directory, as the tables show it.
std::string file_system_name(const fs::path& directory) {
  struct statfs about {};
  if (::statfs(directory.c_str(), &about) != 0) return "unknown file system";
  switch (static_cast<unsigned long>(about.f_type)) {
    case 0x01021994UL: return "tmpfs";
    case 0xEF53UL: return "ext4";
    case 0x58465342UL: return "xfs";
    case 0x9123683EUL: return "btrfs";
    case 0x794C7630UL: return "overlayfs";
    case 0x2FC12FC1UL: return "zfs";
    case 0x6969UL: return "nfs";
    case 0x65735546UL: return "fuse";
    default: break;
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "file system 0x%lx", static_cast<unsigned long>(about.f_type));
  return hex;
}

// Where the figures are taken: BENCH_DIR alone when it is set; else the tmpfs of
// /dev/shm, which shows what the programs cost rather than how fast a disk writes back,
// when it has room, and the file system of the build directory, where the programs are
// usually run (there both the tools and cp pay the same write-back, which each timed run
// starts without: the scratch is synced before it).
struct Place {
  std::string label;
  fs::path parent;
};

std::vector<Place> places(const fs::path& build, std::size_t most_images, double scale) {
  if (const char* chosen = std::getenv("BENCH_DIR"); chosen && *chosen)
    return {{file_system_name(chosen) + " (" + std::string(chosen) + ")", chosen}};
  std::vector<Place> out;
  if (free_bytes("/dev/shm") > bytes_needed(most_images, scale, true))
    out.push_back({file_system_name("/dev/shm") + " (/dev/shm)", "/dev/shm"});
  else
    std::cerr << "bench: /dev/shm has too little room; the figures are taken in the build directory only\n";
  out.push_back({file_system_name(build) + " (the build directory's file system)", build});
  return out;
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

// One figure: a tool command, its reference and its floor program, taking turns so that
// all three see the same state of the machine. The reference of unspool copies what the
// tool has just written, so the tool runs first. Before each timed run the outputs of the
// previous one are removed (but the tool's, which unspool's reference copies) and the
// disk is synced, so no run pays for another's write-back.
struct Figure {
  Series tool, floor, reference;
};

class Bench {
 public:
  Bench(fs::path scratch, bool verbose) : scratch_(std::move(scratch)), verbose_(verbose) {}

  Figure measure(const std::vector<std::string>& tool, const std::vector<std::string>& floor,
                 const std::vector<std::string>& reference, int runs,
                 const std::function<void()>& check_output) {
    Figure figure;
    for (int r = -1; r < runs; ++r) {  // run -1 warms the caches and checks the output
      stop_if_interrupted();
      fresh_directory(run_dir());
      settle(scratch_);
      ChildCost tool_cost = run_child(tool, run_dir());
      expect_success(tool_cost, tool);
      fs::remove_all(copy_dir());
      settle(scratch_);
      ChildCost reference_cost = run_child(reference, scratch_);
      expect_success(reference_cost, reference);
      // The floor, too, starts with what the others wrote gone and written back (the
      // tool's output stays for the first run's check only).
      if (r >= 0) fs::remove_all(run_dir());
      fs::remove_all(copy_dir());
      fresh_directory(floor_dir());
      settle(scratch_);
      ChildCost floor_cost = run_child(floor, floor_dir());
      expect_success(floor_cost, floor);
      if (r < 0) check_output();
      fs::remove_all(floor_dir());
      if (r < 0) continue;
      figure.tool.add(tool_cost);
      figure.floor.add(floor_cost);
      figure.reference.add(reference_cost);
      if (verbose_)
        std::cerr << "bench:   run " << r + 1 << ": tool " << tool_cost.seconds << " s, floor "
                  << floor_cost.seconds << " s, reference " << reference_cost.seconds << " s\n";
    }
    fs::remove_all(run_dir());
    fs::remove_all(copy_dir());
    return figure;
  }

  fs::path run_dir() const { return scratch_ / "run"; }
  fs::path floor_dir() const { return scratch_ / "floor"; }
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
    // Averages over images that differ: the goal is judged on the whole runs above.
    rows.push_back({kind + " batch", "further image", input, many.written / n, each, 0, false});
    if (!is_retrack)
      rows.push_back({kind + " batch", "output file (image's share included)", 0,
                      many.written / n / kFilesPerImage, per_unit(each, IoCount{}, kFilesPerImage), 0,
                      false});
  }
  const fs::path large = scratch / "largest";
  write_largest_disk(large);
  Traced convert = traced({retrack, (large / "large.dsk").string()});
  rows.push_back({"retrack, 65535 sectors, 255 a track", "run",
                  size_of(large / "large.dsk"), convert.written, convert.count, convert.rss, false});
  Traced unpack = traced({unspool, (large / "large.v9").string()});
  rows.push_back({"unspool, 65535 sectors, 4 files", "run", size_of(large / "large.v9"),
                  unpack.written, unpack.count, unpack.rss, false});
  fs::remove_all(large);
  fs::remove_all(run);
  return format_io_table(rows);
}

// A scratch directory made in parent, removed on every way out (an error, an
// interruption), unless it is to be kept.
class Scratch {
 public:
  Scratch(const fs::path& parent, bool keep) : keep_(keep) {
    std::string base = (parent / "ti-bench-XXXXXX").string();
    if (!::mkdtemp(base.data())) throw std::runtime_error("cannot make a scratch directory in " + parent.string());
    path_ = base;
  }
  ~Scratch() {
    std::error_code ignored;
    if (keep_)
      std::cerr << "bench: kept " << path_.string() << "\n";
    else
      fs::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool keep_;
};

// The images of every batch: one collection, and a directory of hard links for each
// batch (and for the one image).
void make_sets(const fs::path& scratch, const std::vector<std::size_t>& counts) {
  std::size_t most = *std::max_element(counts.begin(), counts.end());
  std::cerr << "bench: generating " << most << " sector images and " << most
            << " track images in " << scratch.string() << "\n";
  write_collection((scratch / "all").string(), most, hfe_batch(most));
  std::vector<std::size_t> sets = counts;
  sets.push_back(1);
  std::sort(sets.begin(), sets.end());
  sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
  for (std::size_t n : sets) {
    link_subset((scratch / "all").string(), (scratch / set_name("dsk", n)).string(), n, ".dsk");
    link_subset((scratch / "all").string(), (scratch / set_name("v9", n)).string(), n, ".v9");
  }
  const std::size_t hfe = hfe_batch(most);
  link_subset((scratch / "all").string(), (scratch / set_name("hfe", hfe)).string(), hfe, ".hfe");
}

// Whether the floor program did the job it stands for: the same sector images as retrack
// wrote, or as many directories, each with as many files, as unspool wrote.
void check_floor(const fs::path& tool_output, const fs::path& floor_output, bool is_retrack) {
  for (const auto& entry : fs::directory_iterator(tool_output)) {
    const fs::path floor = floor_output / entry.path().filename();
    if (is_retrack ? !fs::is_regular_file(floor) ||
                         ti::testing::read_file(floor.string()) != ti::testing::read_file(entry.path().string())
                   : !fs::is_directory(floor) || entries(floor) != entries(entry.path()))
      throw std::runtime_error("the floor program did not write what the tool wrote: " + floor.string());
  }
}

// The timed figures of one place, each tool against its floor and cp.
std::vector<Row> timed_rows(const fs::path& scratch, const std::string& retrack,
                            const std::string& unspool, const std::vector<std::size_t>& counts,
                            const Options& options) {
  const std::string floor_retrack = FLOOR_RETRACK_BIN, floor_unspool = FLOOR_UNSPOOL_BIN;
  Bench bench(scratch, options.verbose);
  std::vector<Row> rows;
  for (const std::string kind : {"retrack", "unspool"}) {
    const bool is_retrack = kind == "retrack";
    const std::string program = is_retrack ? retrack : unspool;
    const std::string floor_program = is_retrack ? floor_retrack : floor_unspool;
    const std::string images = is_retrack ? "dsk" : "v9";
    std::vector<Series> batches;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const std::size_t n = counts[i];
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
        check_floor(bench.run_dir(), bench.floor_dir(), is_retrack);
      };
      Figure figure = bench.measure(tool, {floor_program, "../" + set_name(images, n)}, reference,
                                    options.runs, check);
      const double goal = !is_retrack ? kUnspoolBatchGoal : i == 0 ? kRetrackSmallBatchGoal : kRetrackBatchGoal;
      rows.push_back(with_floor(
          compare(kind + " batch", std::to_string(n), figure.tool, figure.reference, goal),
          figure.floor, kFloorGoal));
      batches.push_back(figure.tool);
    }

    if (is_retrack) {
      // The same disks as HFE images, against the PC99 batch of that count just measured.
      const std::size_t n = hfe_batch(counts[2]);
      const auto pc99 = std::find(counts.begin(), counts.end(), n);
      std::cerr << "bench: retrack over " << n << " HFE images\n";
      // No floor program reads HFE: "true" stands in its place, and the row has no floor.
      Figure hfe = bench.measure({program, "../" + set_name("hfe", n) + "/*.hfe"}, {"true"},
                                 {"cp", "-r", set_name("hfe", n), "copy"}, options.runs, [&, n] {
                                   if (entries(bench.run_dir()) != n)
                                     throw std::runtime_error("retrack did not convert every HFE image");
                                 });
      if (pc99 != counts.end())
        rows.push_back(compare("retrack HFE batch (vs the PC99 batch)", std::to_string(n), hfe.tool,
                               batches[static_cast<std::size_t>(pc99 - counts.begin())], kHfeBatchGoal));
    }

    std::cerr << "bench: " << kind << " on one image\n";
    const std::string one = set_name(images, 1) + "/" + image_name(0, "." + images);
    Figure single = bench.measure({program, "../" + one}, {floor_program, "../" + set_name(images, 1)},
                                  {"cp", one, "copy"}, options.runs * kSingleRunsFactor, [] {});
    rows.push_back(with_floor(
        compare(kind + " one image", "1", single.tool, single.reference, kSingleGoal), single.floor, 0));

    const double growth = static_cast<double>(counts[2]) / static_cast<double>(counts[1]);
    rows.push_back(scaling(kind + " scaling (tool vs tool)",
                           std::to_string(counts[2]) + " / " + std::to_string(counts[1]), batches[2],
                           batches[1], growth * kScalingSlack));
  }
  return rows;
}

int run(const Options& options) {
  const fs::path build = fs::canonical(options.build_dir);
  const std::string unspool = (build / "unspool").string();
  const std::string retrack = (build / "retrack").string();
  const std::vector<std::size_t> counts = {scaled(20, options.scale), scaled(200, options.scale),
                                           scaled(2000, options.scale)};
  const std::size_t most = *std::max_element(counts.begin(), counts.end());

  // The first place also takes the I/O figures and the hostile shapes.
  const std::vector<Place> where = places(build, most, options.scale);
  std::unique_ptr<Scratch> first;
  std::string io;
  bool every_goal = true;
  for (std::size_t p = 0; p < where.size(); ++p) {
    auto scratch = std::make_unique<Scratch>(where[p].parent, options.keep);
    std::cerr << "bench: measuring on " << where[p].label << "\n";
    make_sets(scratch->path(), counts);
    std::vector<Row> rows = timed_rows(scratch->path(), retrack, unspool, counts, options);
    for (const Row& row : rows)
      if (!goal_met(row)) every_goal = false;
    std::cout << (p == 0 ? "" : "\n") << "On " << where[p].label << ":\n\n" << format_table(rows);
    if (p == 0) {
      std::cerr << "bench: counting the I/O with strace\n";
      io = io_table(scratch->path(), retrack, unspool, counts[0] >= 2 ? counts[0] : counts[1]);
    }
    // The collection is no longer needed: the next place and the shapes get the room.
    fs::remove_all(scratch->path() / "all");
    fs::remove_all(scratch->path() / "sets");
    if (p == 0) first = std::move(scratch);
  }
  std::cout << "\nEach time is the median of " << options.runs << " runs (" << options.runs * kSingleRunsFactor
            << " for one image) of the whole process, tool, floor and reference taking turns. "
            << "Floor: a program making only the system calls of the job (bench/floor_retrack.cc, "
            << "bench/floor_unspool.cc: each image read with one call, each sector image or file "
            << "written with one call, nothing checked, no listing, lock or console); its goal "
            << "holds for the batches. "
            << "Peak RSS goal: under " << kRssGoalKib / 1024 << " MiB. "
            << "Reference: cp -r of the same track images (retrack), cp -r of the tree unspool wrote "
            << "(unspool), cp of the one file (one image), as this machine's cp does it. Disks: "
            << kTotalSectors << " sectors, " << kSectorsPerTrack << " a track, 2 sides; " << kFilesPerImage
            << " files per sector image. " << ::sysconf(_SC_NPROCESSORS_ONLN) << " processors online. "
            << (every_goal ? "Every goal met." : "Not every goal met.") << "\n";

  std::cout << "\nI/O of whole runs, counted with strace -f. Bytes read and written are "
               "those of files (the listing file and the program's libraries included; standard "
               "input, output and error left out); bytes copied went from file to file inside the "
               "kernel (copy_file_range). Of the images: the bytes taken from the images, read or "
               "copied; to the outputs: the bytes put into the files the run left, written or "
               "copied; read back: bytes read from those files again. Size read and size written "
               "are the size of the images and of what the run left: each image byte read once "
               "and each output byte written once when the two pairs agree. Look-ups are the stat "
               "family, on names and on open files. A further image is what a batch costs beyond "
               "one image, per image; an output file of unspool is that divided by its 24 files. "
               "The largest disk (no goal) is there to show the bounds of memory; its tracks, of no "
               "standard length, are told apart by their ID fields in a pass over the image before "
               "they are read.\n\n"
            << io;

  std::cout << "\nHostile shapes: each input at two sizes, the tool run on it alone.\n\n"
            << hostile_shapes_table(first->path(), {unspool, retrack, options.scale, options.runs, options.verbose})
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
