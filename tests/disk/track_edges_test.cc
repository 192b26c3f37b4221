// SPDX-License-Identifier: MIT
// The track reader at the edges of its rules, one track of a small disk changed at a
// time: a single pseudo check byte beside a wrong one, two good copies of one sector (the
// later is kept), an ID field whose number is the count of sectors a track (there is no
// such sector), an ID field that ends exactly where the track ends, and a data field whose
// check bytes are the track's last two bytes.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "disk/track_reader.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"
#include "tests/fixtures/memory_sources.h"

namespace ti {
namespace {

using testing::RecordedSector;

constexpr unsigned kPerTrack = 9;
constexpr unsigned kTracks = 40;
constexpr std::size_t kSector = 256;
constexpr unsigned kChanged = 2;  // the track each case changes

std::string sectors() {
  testing::SectorImageBuilder builder(kPerTrack * kTracks, kPerTrack);
  builder.sector_data(2, testing::pattern_data((kPerTrack * kTracks - 2) * kSector, 7));
  return builder.build();
}

std::string sector_of(const std::string& image, unsigned track, unsigned s) {
  return image.substr((track * kPerTrack + s) * kSector, kSector);
}

struct EdgeCase {
  const char* name;
  // Changes the sectors of track kChanged as they are laid down.
  std::function<void(RecordedSector&)> adjust;
  // Then changes the track image's bytes, given the offset where track kChanged begins.
  std::function<void(std::string&, std::size_t)> patch;
  std::vector<SectorState> states;  // of track kChanged
  // Sector 4 is kept as this: the original's data, or the copy's ('c': the pattern 0x5A).
  char sector4 = 'o';
};

std::ostream& operator<<(std::ostream& out, const EdgeCase& c) { return out << c.name; }

using S = SectorState;
const std::vector<SectorState> kAllGood(kPerTrack, S::good);

std::vector<SectorState> with(unsigned s, SectorState state,
                              std::vector<SectorState> states = kAllGood) {
  states[s] = state;
  return states;
}

const EdgeCase kCases[] = {
    {"BothPseudoCheckBytesAreGood",
     [](RecordedSector& s) {
       if (s.sector == 3) s.data_check = std::array<std::uint8_t, 2>{0xF7, 0xF7};
     },
     {}, kAllGood},
    {"OnePseudoCheckByteBesideAWrongOne",
     [](RecordedSector& s) {
       if (s.sector == 3) s.data_check = std::array<std::uint8_t, 2>{0xF7, 0x00};
       if (s.sector == 5) s.id_check = std::array<std::uint8_t, 2>{0x00, 0xF7};
     },
     {}, with(5, S::bad_id_check, with(3, S::bad_data_check))},
    // Sector 6 recorded as a second sector 4 with other data, both copies good: the
    // later one is kept, and sector 6 is missing.
    {"TwoGoodCopiesTheLaterKept",
     [](RecordedSector& s) {
       if (s.sector == 6) {
         s.sector = 4;
         s.data = std::string(kSector, '\x5A');
       }
     },
     {}, with(6, S::no_id_field, with(4, S::twice)), 'c'},
    // Sector 8 recorded with the number 9, which a track of nine sectors has not.
    {"SectorNumberOfTheCountIsNone",
     [](RecordedSector& s) {
       if (s.sector == 8) s.sector = kPerTrack;
     },
     {}, with(8, S::no_id_field)},
    // Sector 8's ID field (mark, four bytes, check bytes) moved to the last seven bytes of
    // the track, with no data field behind it: an ID field without data, not a missing one.
    {"IdFieldEndingWithTheTrack",
     [](RecordedSector& s) {
       if (s.sector == 8) s.id_mark_byte = 0x00;
     },
     [](std::string& image, std::size_t begin) {
       std::string id = {'\xFE', static_cast<char>(kChanged), 0, 8, 1};
       std::uint16_t crc = testing::crc16_ccitt(id);
       id += static_cast<char>(crc >> 8);
       id += static_cast<char>(crc & 0xFF);
       image.replace(begin + kFmTrackLength - id.size(), id.size(), id);
     },
     with(8, S::no_data_field)},
    // Sector 8 recorded again at the very end of the track, its data field's check bytes
    // the track's last two bytes (the first recording's marks wiped out): whole and good.
    {"DataFieldEndingWithTheTrack",
     [](RecordedSector& s) {
       if (s.sector != 8) return;
       s.data = std::string(kSector, '\x55');
       s.id_mark_byte = 0x00;
       s.data_mark_byte = 0x00;
     },
     [](std::string& image, std::size_t begin) {
       std::string id = {'\xFE', static_cast<char>(kChanged), 0, 8, 1};
       std::uint16_t crc = testing::crc16_ccitt(id);
       id += static_cast<char>(crc >> 8);
       id += static_cast<char>(crc & 0xFF);
       std::string data = "\xFB" + std::string(kSector, '\x55');
       crc = testing::crc16_ccitt(data);
       data += static_cast<char>(crc >> 8);
       data += static_cast<char>(crc & 0xFF);
       std::string record = id + std::string(11, '\xFF') + data;
       image.replace(begin + kFmTrackLength - record.size(), record.size(), record);
     },
     kAllGood},
};

class TrackEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(TrackEdges, GiveEachSectorItsState) {
  const EdgeCase& c = GetParam();
  const std::string disk = sectors();
  std::string image = testing::track_image_from_sectors(
      disk, {testing::Density::fm, testing::CheckBytes::crc, {}},
      [&](RecordedSector& s, unsigned t) {
        if (t == kChanged) c.adjust(s);
      });
  ASSERT_EQ(image.size(), kTracks * kFmTrackLength);
  if (c.patch) c.patch(image, kChanged * kFmTrackLength);

  BytesTrackSource source(image);
  TrackImageReader reader;
  reader.open(source);
  reader.lay_out(kTracks, kPerTrack);
  ASSERT_TRUE(reader.fixed_length());
  const TrackSectors& track = reader.read_track(kChanged);
  ASSERT_EQ(track.sector_count(), kPerTrack);
  for (unsigned s = 0; s < kPerTrack; ++s)
    EXPECT_EQ(track.state(s), c.states[s]) << "sector " << s;
  EXPECT_EQ(track.damaged(), c.states != kAllGood);
  const std::string kept4 = std::string(track.data(4), kSector);
  EXPECT_EQ(kept4, c.sector4 == 'c' ? std::string(kSector, '\x5A') : sector_of(disk, kChanged, 4));
  // The tracks beside it are whole.
  for (unsigned t : {kChanged - 1, kChanged + 1}) {
    const TrackSectors& other = reader.read_track(t);
    EXPECT_FALSE(other.damaged()) << "track " << t;
    for (unsigned s = 0; s < kPerTrack; ++s)
      EXPECT_EQ(std::string(other.data(s), kSector), sector_of(disk, t, s));
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, TrackEdges, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ti
