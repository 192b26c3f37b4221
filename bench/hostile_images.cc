// SPDX-License-Identifier: MIT
#include "bench/hostile_images.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "bench/interruption.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti::bench {
namespace {

using ti::testing::ChainRun;
using ti::testing::FileDescriptor;
using ti::testing::SectorImageBuilder;

constexpr unsigned kSector = 256;
constexpr unsigned kAddressableSectors = 4096;  // 12 bits of start sector
constexpr unsigned kHighestFileSector = 4095;   // 12 bits of highest file sector
constexpr unsigned kChainEntries = 76;
constexpr unsigned kIndexEntries = 128;
constexpr unsigned kSectorsPerTrack = 18;
// Keep this a multiple of 4: each generated word fills four bytes, and a piece that ended inside a
// word would drop the rest of it and change all the bytes that follow.
constexpr std::size_t kPiece = 1 << 20;

constexpr unsigned char kDataMark = 0xFB;
constexpr unsigned char kDeletedDataMark = 0xF8;

// The first sector after the volume information block, the index and room for a
// descriptor record per index entry: where the long chains' runs start.
constexpr unsigned kFirstDataSector = 2 + kIndexEntries;

std::string file_name(const char* stem, unsigned number) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%03u", stem, number);
  return name;
}

}  // namespace

// The prefix is written as it is, outside both size and the replacement of mark values, so the
// file is prefix.size() + size bytes long.
void write_random_image(const std::string& path, const std::string& prefix, std::uint64_t size,
                        std::uint32_t seed, bool no_data_mark) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
  std::mt19937 random(seed);
  std::vector<char> piece(kPiece);
  for (std::uint64_t written = 0; written < size;) {
    stop_if_interrupted();
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - written));
    for (std::size_t i = 0; i < n; i += 4) {
      std::uint32_t word = random();
      for (std::size_t k = 0; k < 4 && i + k < n; ++k) {
        // Taking the low byte first by shifting gives the same file on hosts of either byte order.
        auto byte = static_cast<unsigned char>(word >> (8 * k));
        // Flipping the lowest bit turns 0xFB into 0xFA and 0xF8 into 0xF9, neither of which is a
        // mark, so one pass is enough.
        if (no_data_mark && (byte == kDataMark || byte == kDeletedDataMark)) byte ^= 1;
        piece[i + k] = static_cast<char>(byte);
      }
    }
    out.write(piece.data(), static_cast<std::streamsize>(n));
    written += n;
  }
  // The stream keeps its failed state, so this one test also covers a failed open and the earlier
  // writes.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string volume_block_track(unsigned total_sectors) {
  // One track is enough here, as just the first sector of this disk is used.
  SectorImageBuilder disk(kSectorsPerTrack, kSectorsPerTrack);
  disk.volume_name("RANDOM");
  // The total goes in high byte first, 1440 as 05 A0, and must fit 16 bits: higher bits are cut
  // off.
  const char total[2] = {static_cast<char>(total_sectors >> 8), static_cast<char>(total_sectors & 0xFF)};
  // The explicit length matters because either byte may be zero, which would end a C string early.
  disk.patch(10, std::string(total, 2));
  std::string volume_block = disk.build().substr(0, kSector);
  ti::testing::TrackImageBuilder track({ti::testing::Density::mfm, ti::testing::CheckBytes::crc, {}});
  track.track({ti::testing::recorded_sector(0, volume_block)});
  return track.build();
}

std::string long_chain_image(unsigned files) {
  // One of the 128 entries is left for the end mark.
  if (files > kIndexEntries - 1) throw std::logic_error("too many files for one index");
  SectorImageBuilder disk(kAddressableSectors, kSectorsPerTrack);
  disk.volume_name("CHAINS");
  // The data fills sectors 130 to 4095, so the long runs copy patterned bytes right up to the last
  // sector.
  disk.sector_data(kFirstDataSector,
                   ti::testing::pattern_data((kAddressableSectors - kFirstDataSector) * kSector, 7));
  for (unsigned f = 0; f < files; ++f) {
    FileDescriptor file;
    file.name = file_name("CHAIN", f);
    // Starts go from sector 130 to 205. The 38 even runs copy 3966 - k sectors each, 149302 in all
    // or about 38 MB, and every file gets this same chain.
    for (unsigned k = 0; k < kChainEntries; ++k)
      file.chain.push_back(ChainRun{kFirstDataSector + k, k % 2 == 0 ? kHighestFileSector : 0});
    // Descriptors take sectors 2 to 128 at most, below the data at 130.
    disk.descriptor(2 + f, file);
    disk.index_entry(static_cast<std::uint16_t>(2 + f));
  }
  return disk.build();
}

std::string full_index_image(unsigned files, unsigned sectors_per_file) {
  if (files > kIndexEntries - 1) throw std::logic_error("too many files for one index");
  SectorImageBuilder disk(kAddressableSectors, kSectorsPerTrack);
  disk.volume_name("INDEX");
  for (unsigned f = 0; f < files; ++f)
    disk.add_file({.name = file_name("FILE", f)},
                  ti::testing::pattern_data(std::size_t{sectors_per_file} * kSector, f));
  // At 127 files, 24 sectors each need 3048 data sectors and fit, but 33 each would need 4191 and
  // end here.
  if (disk.next_free_sector() > kAddressableSectors)
    throw std::logic_error("the files do not fit the image");
  return disk.build();
}

}  // namespace ti::bench
