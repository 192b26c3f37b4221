// SPDX-License-Identifier: MIT
#include "bench/collection.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "bench/interruption.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/hfe_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti::bench {
namespace {

namespace fs = std::filesystem;
using ti::testing::Density;
using ti::testing::FileDescriptor;
using ti::testing::SectorImageBuilder;
using ti::testing::TrackLayout;

// Builds the benchmark's disk images in memory and writes them out as numbered files. A sector
// image comes first and the track and HFE images are derived from it, so one number stands for the
// same disk in each format. write_collection makes a few variants once and repeats them;
// link_subset needs the names that write_collection has written.
constexpr unsigned kSector = 256;
constexpr unsigned kVariants = 16;

// TI file names as disks carry them: plain ones, and some with characters that the host
// name mapping replaces (a slash, a dot, a blank) or a reserved device name.
const char* const kNames[kFilesPerImage] = {
    "LOAD",       "GAME/1",   "GAME/2",    "CHARS",    "MUSIC.DAT", "SCREEN1",
    "SCREEN2",    "HISCORE",  "MY FILE",   "UTIL1",    "UTIL2",     "EDITOR/A",
    "ASSM1",      "ASSM2",    "SOURCE/S",  "OBJECT/O", "CON",       "README",
    "DATAFILE01", "TEXT.TXT", "PROGRAM99", "SPRITES",  "SOUNDS",    "LEVELS"};

}  // namespace

std::string image_name(std::size_t number, const std::string& extension) {
  char name[32];
  std::snprintf(name, sizeof name, "disk%04zu", number);
  return name + extension;
}

std::string benchmark_sector_image(unsigned variant) {
  SectorImageBuilder disk(kTotalSectors, kSectorsPerTrack);
  disk.sides(2).tracks_per_side(40);
  char volume[16];
  std::snprintf(volume, sizeof volume, "BENCH%u", variant);
  disk.volume_name(volume);
  for (unsigned k = 0; k < kFilesPerImage; ++k) {
    // 17 and 41 share no factor, so the files of a disk all differ in length: variant 0 gives file
    // 5 a length of 30 + 85 % 41 = 33 sectors.
    unsigned sectors = 30 + (k * 17 + variant) % 41;
    // File 4 gets 3 runs, file 8 gets 4, and file 12 is back at 2.
    unsigned runs = k % 4 == 0 ? 2 + k % 3 : 1;  // every fourth file fragmented
    FileDescriptor file;
    file.name = kNames[k];
    file.status_flags = k % 2 ? 0x80 : 0x00;
    file.record_length = 80;
    // k stays below 100, so files of different variants never share a seed: variant 3, file 7
    // gives 307.
    disk.add_file(file, ti::testing::pattern_data(sectors * kSector, variant * 100 + k), runs);
  }
  // 24 files of up to 70 sectors could need 1680, so the length formula alone does not ensure a
  // fit.
  if (disk.next_free_sector() > kTotalSectors) throw std::logic_error("benchmark disk overfull");
  return disk.build();
}

std::string benchmark_track_image(const std::string& sector_image) {
  TrackLayout layout;
  layout.density = Density::mfm;
  // Each step adds 11 modulo 18, which visits every sector number once.
  layout.interleave = {0, 11, 4, 15, 8, 1, 12, 5, 16, 9, 2, 13, 6, 17, 10, 3, 14, 7};
  return ti::testing::track_image_from_sectors(sector_image, layout);
}

std::string benchmark_hfe_image(const std::string& sector_image) {
  return ti::testing::build_hfe(sector_image, {40, 2, kSectorsPerTrack});
}

void write_collection(const std::string& directory, std::size_t count, std::size_t hfe_count) {
  fs::create_directories(directory);
  std::vector<std::string> sectors, tracks, hfes;
  // With count 0 the vectors stay empty, but then the loop below, which takes remainders by their
  // sizes, does not run either.
  for (unsigned v = 0; v < kVariants && v < count; ++v) {
    sectors.push_back(benchmark_sector_image(v));
    tracks.push_back(benchmark_track_image(sectors.back()));
    hfes.push_back(benchmark_hfe_image(sectors.back()));
  }
  for (std::size_t i = 0; i < count; ++i) {
    stop_if_interrupted();
    ti::testing::write_file(directory + "/" + image_name(i, ".v9"), sectors[i % sectors.size()]);
    ti::testing::write_file(directory + "/" + image_name(i, ".dsk"), tracks[i % tracks.size()]);
    if (i < hfe_count)
      ti::testing::write_file(directory + "/" + image_name(i, ".hfe"), hfes[i % hfes.size()]);
  }
}

void link_subset(const std::string& collection, const std::string& directory, std::size_t count,
                 const std::string& extension) {
  fs::create_directories(directory);
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = image_name(i, extension);
    // Throws when the source is missing or the name is taken; both directories must be on one file
    // system.
    fs::create_hard_link(collection + "/" + name, directory + "/" + name);
  }
}

}  // namespace ti::bench
