// SPDX-License-Identifier: MIT
// The sample disk of `make demo`, as a disk tool other than ours would check it: after
// retrack has converted the track image, the allocation bitmap of the volume information
// block (bytes 56 to 255, one bit a sector, bit 0 of byte 56 for sector 0) marks exactly
// the sectors in use: the volume information block, the file descriptor index, and each
// file's descriptor record and data sectors as its data chain gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/sector_layout.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/sample_disk.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti::testing {
namespace {

constexpr std::size_t kBitmap = 56;

unsigned char byte_of(const std::string& image, std::size_t at) {
  return static_cast<unsigned char>(image.at(at));
}

TEST(SampleDisk, AllocationBitmapMarksExactlyTheSectorsInUse) {
  ScratchDir scratch;
  write_file(scratch / "GAMES.DSK", sample_track_image());
  ProgramResult run = run_program({retrack_binary(), {"games"}, scratch.path(), {}});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const std::string image = read_file(scratch / "GAMES.V9");
  ASSERT_EQ(image, sample_sectors()) << "the conversion changed the disk";

  const unsigned total = big_endian_value(byte_of(image, vib::total_sectors),
                                          byte_of(image, vib::total_sectors + 1));
  ASSERT_EQ(image.size(), std::size_t{total} * kSectorSize);
  ASSERT_LE(total, (kSectorSize - kBitmap) * 8);

  // The sectors in use, each claimed once.
  std::vector<bool> in_use(total, false);
  auto claim = [&](unsigned sector, const std::string& by) {
    ASSERT_LT(sector, total) << by;
    EXPECT_FALSE(in_use[sector]) << "sector " << sector << " used twice, by " << by;
    in_use[sector] = true;
  };
  claim(0, "the volume information block");
  claim(kIndexSector, "the file descriptor index");
  unsigned files = 0;
  for (int entry = 0; entry < kIndexEntries; ++entry) {
    std::size_t at = kIndexSector * kSectorSize + 2 * entry;
    unsigned descriptor = big_endian_value(byte_of(image, at), byte_of(image, at + 1));
    if (descriptor == 0) break;
    ++files;
    const std::size_t record = std::size_t{descriptor} * kSectorSize;
    const std::string name = image.substr(record, fdr::file_name_size);
    claim(descriptor, name + "'s descriptor record");
    unsigned sectors_done = 0;
    for (int e = 0; e < fdr::chain_entries; ++e) {
      std::size_t c = record + fdr::chain + e * fdr::chain_entry_size;
      ChainEntry run_entry = chain_entry(byte_of(image, c), byte_of(image, c + 1), byte_of(image, c + 2));
      if (run_entry.start_sector == 0) break;
      ASSERT_GE(run_entry.highest_file_sector + 1, sectors_done) << name;
      for (unsigned s = 0; s < run_entry.highest_file_sector + 1 - sectors_done; ++s)
        claim(run_entry.start_sector + s, name + "'s data");
      sectors_done = run_entry.highest_file_sector + 1;
    }
    // Bytes 14-15 of the record: the sectors allocated, which a checker compares too.
    EXPECT_EQ(big_endian_value(byte_of(image, record + 14), byte_of(image, record + 15)), sectors_done)
        << name;
  }
  EXPECT_EQ(files, 4u);

  for (unsigned sector = 0; sector < total; ++sector) {
    bool marked = (byte_of(image, kBitmap + sector / 8) >> (sector % 8)) & 1;
    EXPECT_EQ(marked, in_use[sector]) << "sector " << sector;
  }
  // Past the last sector the bitmap stays empty.
  for (std::size_t at = kBitmap + (total + 7) / 8; at < kSectorSize; ++at)
    EXPECT_EQ(byte_of(image, at), 0) << "bitmap byte " << at;
}

}  // namespace
}  // namespace ti::testing
