// SPDX-License-Identifier: MIT
#include "disk/sector_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

struct VolumeMarkCase {
  std::string mark;
  bool passes;
};

class VolumeCheckTest : public ::testing::TestWithParam<VolumeMarkCase> {};

TEST_P(VolumeCheckTest, ComparesTheMarkWithoutRegardToLetterCase) {
  const VolumeMarkCase& c = GetParam();
  EXPECT_EQ(volume_check(c.mark), c.passes) << testing::hex_dump(c.mark);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, VolumeCheckTest,
    ::testing::Values(VolumeMarkCase{"DSK", true},       // as written by the TI
                      VolumeMarkCase{"dsk", true},       // lower case
                      VolumeMarkCase{"DsK", true},       // mixed case
                      VolumeMarkCase{"dSk", true},       // mixed case
                      VolumeMarkCase{"DS", false},       // a 15-byte image: two bytes only
                      VolumeMarkCase{"", false},         // an image of 13 bytes or fewer
                      VolumeMarkCase{"DS ", false},      // blank in place of K
                      VolumeMarkCase{"DSKX", false},     // more than the mark
                      VolumeMarkCase{"\xC4\xD3\xCB", false},  // top bit set: no case change
                      VolumeMarkCase{"DS\x0B", false}));      // 'k' - 0x60, not a letter

struct ChainEntryCase {
  unsigned char b0, b1, b2;
  unsigned start_sector;
  unsigned highest_file_sector;
};

class ChainEntryTest : public ::testing::TestWithParam<ChainEntryCase> {};

TEST_P(ChainEntryTest, UnpacksTwelveBitNumbers) {
  const ChainEntryCase& c = GetParam();
  ChainEntry entry = chain_entry(c.b0, c.b1, c.b2);
  EXPECT_EQ(entry.start_sector, c.start_sector);
  EXPECT_EQ(entry.highest_file_sector, c.highest_file_sector);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ChainEntryTest,
    ::testing::Values(ChainEntryCase{0x00, 0xF0, 0xFF, 0, 4095},   // start 0: the end mark
                      ChainEntryCase{0x00, 0x01, 0x00, 256, 0},    // start 256 is a run
                      ChainEntryCase{0x22, 0x30, 0x00, 34, 3},     // worked example, run 1
                      ChainEntryCase{0x05, 0x21, 0x01, 261, 18},   // worked example, run 2
                      ChainEntryCase{0xFF, 0xFF, 0xFF, 4095, 4095}));  // both at their top

TEST(IndexEntryTest, IsStoredHighByteFirst) {
  EXPECT_EQ(big_endian_value(0x01, 0x02), 258u);
  EXPECT_EQ(big_endian_value(0xFF, 0xFF), 65535u);
}

TEST(SectorPositionTest, IsOneBasedAtTheSectorStart) {
  EXPECT_EQ(sector_position(0), 1);
  EXPECT_EQ(sector_position(1), 257);
  EXPECT_EQ(sector_position(4095), 4095 * 256 + 1);
  EXPECT_EQ(sector_position(-1), -255);  // a negative index entry: the file layer refuses it
}

}  // namespace
}  // namespace ti
