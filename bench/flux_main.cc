// SPDX-License-Identifier: MIT
// The benchmark of flux images: how fast their flux is decoded, and retrack over a batch
// of flux captures against the same disks as PC99 track images.
//
//   bench_flux BUILD_DIR
//
// Makes a few double-sided double-density disks (those of the main benchmark), captures
// each as an SCP image of three turns through the fixtures' model of a drive (jitter,
// a speed off by a percent and drifting), then
//   decodes every track of each capture in this process, on one core: flux transitions
//     a second, the whole chain (flux values read, the loop, cells into fields, the
//     turns weighed, the track laid out), the median of BENCH_RUNS runs (default 5);
//   times retrack over 200 such images (hard links to the few captures) against retrack
//     over the same disks as PC99 track images, as whole runs, median of the runs.
// BENCH_DIR names where the images go (default: the build directory). Progress goes to
// standard error, the table (Markdown) to standard output.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/collection.h"
#include "bench/scratch.h"
#include "disk/track_reader.h"
#include "flux/flux_track_image.h"
#include "tests/fixtures/flux_image_builder.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/memory_sources.h"

namespace ti::bench {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kCaptures = 4;     // distinct disks; the batch links to them in turn
constexpr std::size_t kBatch = 200;
constexpr double kGoalTransitionsPerSecond = 100e6;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

int runs_from_environment() {
  const char* text = std::getenv("BENCH_RUNS");
  const int runs = text ? std::atoi(text) : 5;
  return runs > 0 ? runs : 5;
}

ti::testing::FluxCapture capture_of(unsigned variant) {
  ti::testing::FluxCapture capture;
  capture.turns = 3;
  capture.model = {.seed = 100 + variant, .jitter = 0.08, .speed_error = 0.01, .drift = 0.01};
  return capture;
}

// Decodes every track of the capture; the transitions decoded.
std::uint64_t decode_all(const std::string& scp, std::vector<char>& out) {
  BytesTrackSource file(scp);
  FluxTrackImage image(file, FluxFormat::scp);
  out.resize(image.size());
  image.read_at(0, out.data(), out.size());
  return image.transitions();
}

struct Timed {
  double seconds;
  std::uint64_t transitions;
};

Timed time_decoding(const std::vector<std::string>& captures, int runs) {
  std::vector<char> out;
  std::vector<double> seconds;
  std::uint64_t transitions = 0;
  for (int r = -1; r < runs; ++r) {  // run -1 warms the caches
    transitions = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& scp : captures) transitions += decode_all(scp, out);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (r >= 0) seconds.push_back(took.count());
  }
  return {median(seconds), transitions};
}

double time_batch(const std::string& retrack, const fs::path& images, const std::string& pattern,
                  int runs) {
  std::vector<double> seconds;
  const std::vector<std::string> argv{retrack, pattern};
  for (int r = -1; r < runs; ++r) {
    for (const auto& entry : fs::directory_iterator(images))
      if (entry.path().extension() == ".V9") fs::remove(entry.path());
    settle(images);
    ChildCost cost = run_child(argv, images.string());
    if (cost.exit_status != 0)
      throw std::runtime_error("retrack " + pattern + " ended with status " +
                               std::to_string(cost.exit_status));
    if (r >= 0) seconds.push_back(cost.seconds);
  }
  return median(seconds);
}

// The outputs of a batch against the disks it was made from.
void check_outputs(const fs::path& images, const std::vector<std::string>& disks) {
  for (std::size_t i = 0; i < kBatch; ++i) {
    std::string name = image_name(i, ".V9");
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ti::testing::read_file((images / name).string()) != disks[i % disks.size()])
      throw std::runtime_error(name + " is not the disk it was captured from");
  }
}

int run(const fs::path& build, const fs::path& place) {
  const std::string retrack = (build / "retrack").string();
  const int runs = runs_from_environment();
  std::vector<std::string> disks, captures, tracks;
  std::cerr << "bench: capturing " << kCaptures << " disks as SCP images of 3 turns\n";
  for (unsigned v = 0; v < kCaptures; ++v) {
    disks.push_back(benchmark_sector_image(v));
    captures.push_back(ti::testing::flux_image_from_sectors(disks.back(), capture_of(v)));
    tracks.push_back(benchmark_track_image(disks.back()));
  }

  std::cerr << "bench: decoding\n";
  const Timed decoding = time_decoding(captures, runs);
  const double rate = static_cast<double>(decoding.transitions) / decoding.seconds;

  const fs::path scp_dir = place / "flux-scp";
  const fs::path pc99_dir = place / "flux-pc99";
  fresh_directory(scp_dir);
  fresh_directory(pc99_dir);
  for (unsigned v = 0; v < kCaptures; ++v) {
    ti::testing::write_file((scp_dir / ("capture" + std::to_string(v))).string(), captures[v]);
    ti::testing::write_file((pc99_dir / ("capture" + std::to_string(v))).string(), tracks[v]);
  }
  for (std::size_t i = 0; i < kBatch; ++i) {
    const std::string source = "capture" + std::to_string(i % kCaptures);
    fs::create_hard_link(scp_dir / source, scp_dir / image_name(i, ".scp"));
    fs::create_hard_link(pc99_dir / source, pc99_dir / image_name(i, ".dsk"));
  }
  std::cerr << "bench: retrack over " << kBatch << " SCP and " << kBatch << " PC99 images\n";
  const double scp_batch = time_batch(retrack, scp_dir, "disk*.scp", runs);
  check_outputs(scp_dir, disks);
  const double pc99_batch = time_batch(retrack, pc99_dir, "disk*.dsk", runs);
  check_outputs(pc99_dir, disks);
  fs::remove_all(scp_dir);
  fs::remove_all(pc99_dir);

  const double per_image = decoding.seconds / kCaptures;
  std::printf("| measurement | figure | goal | goal met |\n|---|---:|---:|---|\n");
  std::printf("| flux decoded, one core | %.0f million transitions/s | >= %.0f million | %s |\n",
              rate / 1e6, kGoalTransitionsPerSecond / 1e6,
              rate >= kGoalTransitionsPerSecond ? "yes" : "no");
  std::printf("| one DSDD capture of 3 turns (%.1f million transitions) | %.3f s | < 0.100 s | %s |\n",
              static_cast<double>(decoding.transitions) / kCaptures / 1e6, per_image,
              per_image < 0.1 ? "yes" : "no");
  std::printf("| retrack, %zu SCP images | %.3f s |  |  |\n", kBatch, scp_batch);
  std::printf("| retrack, %zu PC99 images of the same disks | %.3f s |  |  |\n", kBatch, pc99_batch);
  std::printf("| SCP batch / PC99 batch | %.1fx |  |  |\n", scp_batch / pc99_batch);
  return rate >= kGoalTransitionsPerSecond ? 0 : 1;
}

}  // namespace
}  // namespace ti::bench

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bench_flux BUILD_DIR\n";
    return 64;
  }
  try {
    const char* place = std::getenv("BENCH_DIR");
    const std::filesystem::path build = std::filesystem::absolute(argv[1]);
    return ti::bench::run(build, place ? std::filesystem::path(place) : build);
  } catch (const std::exception& e) {
    std::cerr << "bench_flux: " << e.what() << "\n";
    return 1;
  }
}
