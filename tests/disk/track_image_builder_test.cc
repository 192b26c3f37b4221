// SPDX-License-Identifier: MIT
// The test-only builder of track images must lay tracks down the way real disks have them,
// or the converter's tests prove nothing.
#include "tests/fixtures/track_image_builder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/fixtures/sector_image_builder.h"

namespace ti::testing {
namespace {

TEST(TrackImageBuilderTest, CrcMatchesTheKnownCheckValues) {
  EXPECT_EQ(crc16_ccitt("123456789"), 0x29B1);
  // The register after the three 0xA1 sync bytes that precede every MFM mark.
  EXPECT_EQ(crc16_ccitt("\xA1\xA1\xA1"), 0xCDB4);
}

struct LayoutCase {
  const char* name;
  Density density;
  std::size_t track_length;
  std::size_t first_id_mark;  // offset of the first 0xFE
  char gap;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class TrackLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TrackLayoutTest, OneTrackHasTheRecordingsLengthAndFields) {
  const LayoutCase& c = GetParam();
  RecordedSector s = recorded_sector(5, std::string(256, 'x'), 3, 1);
  std::string image = TrackImageBuilder({c.density, CheckBytes::crc, {}}).track({s}).build();
  ASSERT_EQ(image.size(), c.track_length);
  EXPECT_EQ(image.substr(c.first_id_mark, 5), std::string("\xFE\x03\x01\x05\x01", 5));
  std::string prefix = c.density == Density::mfm ? "\xA1\xA1\xA1" : "";
  std::uint16_t id_crc = crc16_ccitt(prefix + image.substr(c.first_id_mark, 5));
  EXPECT_EQ(static_cast<unsigned char>(image[c.first_id_mark + 5]), id_crc >> 8);
  EXPECT_EQ(static_cast<unsigned char>(image[c.first_id_mark + 6]), id_crc & 0xFF);
  std::size_t data_mark = image.find('\xFB', c.first_id_mark + 7);
  ASSERT_NE(data_mark, std::string::npos);
  EXPECT_EQ(image.substr(data_mark + 1, 256), s.data);
  EXPECT_EQ(image.back(), c.gap);
}

INSTANTIATE_TEST_SUITE_P(Densities, TrackLayoutTest,
                         ::testing::Values(LayoutCase{"Fm", Density::fm, 3253, 16 + 6, '\xFF'},
                                           LayoutCase{"Mfm", Density::mfm, 6872, 40 + 10 + 3,
                                                      '\x4E'}),
                         [](const ::testing::TestParamInfo<LayoutCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(TrackImageBuilderTest, PseudoCheckBytesAndDeletedMark) {
  RecordedSector s = recorded_sector(0, std::string(256, '\0'));
  s.deleted = true;
  std::string image =
      TrackImageBuilder({Density::fm, CheckBytes::pseudo, {}}).track({s}).build();
  EXPECT_EQ(image.substr(22 + 5, 2), "\xF7\xF7");
  std::size_t data_mark = image.find('\xF8', 22 + 7);
  ASSERT_NE(data_mark, std::string::npos);
  EXPECT_EQ(image.substr(data_mark + 257, 2), "\xF7\xF7");
}

// The second side is recorded in cylinder order, so its logical tracks come backwards.
TEST(TrackImageBuilderTest, DoubleSidedDiskOrdersTheSecondSideByCylinder) {
  std::string sectors = SectorImageBuilder(36, 9).tracks_per_side(2).sides(2).build();
  for (unsigned t = 0; t < 4; ++t) sectors[(t * 9 + 1) * 256 + 100] = static_cast<char>('A' + t);
  std::string image = track_image_from_sectors(
      sectors, {Density::fm, CheckBytes::crc, {0, 7, 5, 3, 1, 8, 6, 4, 2}});
  ASSERT_EQ(image.size(), 4u * 3253);
  // FM: a 16-byte gap, then 334 bytes a sector with the ID mark after 6 sync bytes and
  // the data field 31 bytes behind it.
  std::string order;
  std::vector<unsigned> sides;
  for (std::size_t track = 0; track < 4; ++track) {
    for (std::size_t k = 0; k < 9; ++k) {
      std::size_t id = track * 3253 + 16 + k * 334 + 6;
      ASSERT_EQ(image[id], '\xFE');
      ASSERT_EQ(image[id + 24], '\xFB');
      if (image[id + 3] != 1) continue;  // sector 1 of each track carries its letter
      order += image[id + 25 + 100];
      sides.push_back(static_cast<unsigned char>(image[id + 2]));
    }
  }
  EXPECT_EQ(order, "ABDC");
  EXPECT_EQ(sides, (std::vector<unsigned>{0, 0, 1, 1}));
}

}  // namespace
}  // namespace ti::testing
