// SPDX-License-Identifier: MIT
// How unspool tells a PC99 track image by its first bytes: the gap, sync and ID mark of
// an FM or MFM track, and no sector image's volume mark.
#include "unspool/track_image_sectors.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti {
namespace {

using testing::CheckBytes;
using testing::Density;

struct StartCase {
  const char* name;
  std::string start;
  bool track_image;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

std::string track_image(Density density) {
  return testing::track_image_from_sectors(testing::SectorImageBuilder().build(),
                                           {density, CheckBytes::crc, {}});
}

// A sector image whose volume name begins with FM gap bytes and holds an ID mark.
std::string sector_image_like_a_track() {
  testing::SectorImageBuilder disk;
  disk.patch(0, std::string("\xFF\xFF\x00\xFE", 4));
  return disk.build();
}

const StartCase kStarts[] = {
    {"FmTrack", track_image(Density::fm), true},
    {"MfmTrack", track_image(Density::mfm), true},
    {"SectorImage", testing::SectorImageBuilder().build(), false},
    {"SectorImageWithTrackBytesInFront", sector_image_like_a_track(), false},
    // FM gap bytes and an ID mark, but no sync byte before it.
    {"FmWithoutSync", std::string(16, '\xFF') + "\xFE" + std::string(20, '\0'), false},
    // MFM gap bytes and an ID mark behind two sync bytes instead of three.
    {"MfmWithTwoSyncBytes", std::string(40, '\x4E') + std::string(12, '\0') + "\xA1\xA1\xFE", false},
    // The ID mark later than the first 256 bytes.
    {"IdMarkTooLate", std::string(300, '\xFF') + std::string(6, '\0') + "\xFE", false},
    // Neither gap byte at the start.
    {"OtherStart", std::string(16, '\x11') + std::string(6, '\0') + "\xFE", false},
    {"Empty", "", false},
};

class TrackImageStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(TrackImageStartTest, IsToldByItsMarks) {
  const StartCase& c = GetParam();
  EXPECT_EQ(looks_like_track_image(c.start), c.track_image);
}

INSTANTIATE_TEST_SUITE_P(Starts, TrackImageStartTest, ::testing::ValuesIn(kStarts),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ti
