// SPDX-License-Identifier: MIT
// The disk layer's track reader on track images in memory: the check bytes, where the
// tracks of an image go in a sector image, and the sectors and damage of each track.
#include "disk/track_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk/crc16.h"
#include "disk/track_layout.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"
#include "tests/fixtures/memory_sources.h"

namespace ti {
namespace {

constexpr std::size_t kSector = 256;

std::uint16_t crc_of(const std::string& bytes, std::uint16_t start = kCrcStart) {
  return crc16_ccitt(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), start);
}

TEST(Crc16Test, IsTheCcittCheckOfTheFormat) {
  EXPECT_EQ(crc_of("123456789"), 0x29B1);  // the published check value
  EXPECT_EQ(crc16_after_mfm_sync(), crc_of("\xA1\xA1\xA1"));
  EXPECT_EQ(crc16_after_mfm_sync(), 0xCDB4);
  const std::string data = testing::pattern_data(1000, 3);
  EXPECT_EQ(crc_of(data), testing::crc16_ccitt(data));
  EXPECT_EQ(crc_of(data.substr(400), crc_of(data.substr(0, 400))), crc_of(data));
  // Every length up to beyond a data field's, from each register a field starts with:
  // eight bytes at a time, sixteen folded, and the rest byte by byte all agree.
  for (std::uint16_t start : {std::uint16_t{0xFFFF}, crc16_after_mfm_sync(), std::uint16_t{0}})
    for (std::size_t n = 0; n <= 300; ++n)
      ASSERT_EQ(crc_of(data.substr(3, n), start), testing::crc16_ccitt(data.substr(3, n), start))
          << n << " bytes from " << start;
}

// --- Where the tracks go ------------------------------------------------------------

std::string block_name(std::uint64_t track) {
  std::string name = std::to_string(track);
  name.insert(name.begin(), 'T');
  return name;
}

// The swap as a pass over a file would do it, on names of blocks: "" is a block beyond
// the end, "0" a stretch of zeros, "Tk" track k of the image.
std::vector<std::string> swapped(std::uint64_t tracks, std::optional<BlockRun> run) {
  std::vector<std::string> file;
  for (std::uint64_t t = 0; t < tracks; ++t) file.push_back(block_name(t));
  if (!run) return file;
  auto read = [&](std::uint64_t b) { return b < file.size() ? file[b] : std::string(); };
  auto write = [&](std::uint64_t b, const std::string& block) {
    if (block.empty()) return;
    if (file.size() <= b) file.resize(b + 1, "0");
    file[b] = block;
  };
  for (std::uint64_t i = 0; i < run->count / 2; ++i) {
    std::uint64_t near = run->first + i, far = run->first + run->count - 1 - i;
    std::string a = read(near), z = read(far);
    write(far, a);
    write(near, z);
  }
  return file;
}

struct OrderCase {
  std::uint64_t tracks;
  std::optional<BlockRun> run;
};

class TrackPlacementTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(TrackPlacementTest, IsTheSwapOfTheSecondSide) {
  const OrderCase& c = GetParam();
  const std::vector<std::string> file = swapped(c.tracks, c.run);
  SectorImageOrder order(c.tracks, c.run);

  ASSERT_EQ(order.block_count(), file.size());
  std::vector<std::vector<std::uint64_t>> blocks_of(c.tracks);
  std::vector<std::uint64_t> zeros;
  for (std::uint64_t b = 0; b < file.size(); ++b) {
    std::optional<std::uint64_t> track = order.track_of_block(b);
    if (file[b] == "0") {
      EXPECT_FALSE(track) << "block " << b;
      zeros.push_back(b);
    } else {
      ASSERT_TRUE(track) << "block " << b;
      EXPECT_EQ(block_name(*track), file[b]) << "block " << b;
      blocks_of[*track].push_back(b);
    }
  }
  EXPECT_EQ(order.zero_blocks(), zeros);
  for (std::uint64_t t = 0; t < c.tracks; ++t) {
    SectorImageOrder::Blocks blocks = order.blocks_of_track(t);
    std::vector<std::uint64_t> given(blocks.block.begin(), blocks.block.begin() + blocks.count);
    std::sort(given.begin(), given.end());
    EXPECT_EQ(given, blocks_of[t]) << "track " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Disks, TrackPlacementTest,
    ::testing::Values(OrderCase{80, BlockRun{40, 40}}, OrderCase{80, std::nullopt},
                      OrderCase{160, BlockRun{80, 80}}, OrderCase{6, BlockRun{3, 3}},
                      OrderCase{90, BlockRun{40, 40}}, OrderCase{60, BlockRun{40, 40}},
                      OrderCase{41, BlockRun{40, 40}}, OrderCase{40, BlockRun{40, 40}},
                      OrderCase{33, BlockRun{40, 40}}, OrderCase{0, BlockRun{40, 40}},
                      OrderCase{7, BlockRun{3, 3}}, OrderCase{80, BlockRun{40, 0}}),
    [](const auto& param_info) {
      const OrderCase& c = param_info.param;
      std::string name = std::to_string(c.tracks);
      name += "Tracks";
      if (c.run) {
        name += "Run";
        name += std::to_string(c.run->first);
        name += 'x';
        name += std::to_string(c.run->count);
      } else {
        name += "NoRun";
      }
      return name;
    });

TEST(SecondSideBlocksTest, FollowsTheGeometryThatAgreesWithTheTotal) {
  EXPECT_FALSE(second_side_blocks(360, 9, {40, 1}));
  EXPECT_FALSE(second_side_blocks(360, 9, {0, 0}));  // 360 sectors never
  EXPECT_FALSE(second_side_blocks(720, 18, {40, 1}));
  std::optional<BlockRun> run = second_side_blocks(1440, 9, {80, 2});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->first, 80u);
  run = second_side_blocks(720, 9, {40, 1});  // disagrees with the total: 40 a side
  ASSERT_TRUE(run);
  EXPECT_EQ(run->first, 40u);
  EXPECT_EQ(run->count, 40u);
}

// --- The reader ---------------------------------------------------------------------

std::string disk(unsigned total, unsigned per_track, unsigned sides) {
  testing::SectorImageBuilder builder(static_cast<std::uint16_t>(total),
                                      static_cast<std::uint8_t>(per_track));
  builder.tracks_per_side(static_cast<std::uint8_t>(total / per_track / sides))
      .sides(static_cast<std::uint8_t>(sides))
      .sector_data(2, testing::pattern_data((total - 2) * kSector, total));
  return builder.build();
}

// Reads every track of image and checks each sector against sectors in image order.
void expect_tracks(TrackImageReader& reader, const std::string& sectors, unsigned per_track,
                   unsigned tracks, std::optional<BlockRun> run) {
  SectorImageOrder order(tracks, run);
  for (unsigned t = 0; t < tracks; ++t) {
    const TrackSectors& track = reader.read_track(t);
    ASSERT_EQ(track.sector_count(), per_track);
    EXPECT_FALSE(track.damaged()) << "track " << t;
    std::uint64_t block = order.blocks_of_track(t).block[0];
    for (unsigned s = 0; s < per_track; ++s)
      ASSERT_EQ(std::string(track.data(s), kSector),
                sectors.substr((block * per_track + s) * kSector, kSector))
          << "track " << t << " sector " << s;
  }
}

struct ReaderCase {
  const char* name;
  unsigned total, per_track, sides;
  testing::TrackLayout layout;
  bool fixed, mfm, double_stepped;
  // Gap bytes put in after track 3, so many that the tracks no longer lie at fixed places.
  std::size_t extra = 0;
};

class TrackImageReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(TrackImageReaderTest, ReadsEveryTrackInPlace) {
  const ReaderCase& c = GetParam();
  const std::string sectors = disk(c.total, c.per_track, c.sides);
  std::string image = testing::track_image_from_sectors(sectors, c.layout);
  if (c.extra) {
    std::size_t track = c.layout.density == testing::Density::fm ? 3253 : 6872;
    image.insert(4 * track, std::string(c.extra, c.layout.density == testing::Density::fm
                                                     ? '\xFF'
                                                     : '\x4E'));
  }
  BytesTrackSource source(image);
  TrackImageReader reader;
  reader.open(source);

  std::optional<BytesView> vib = reader.first_data_field();
  ASSERT_TRUE(vib);
  EXPECT_EQ(*vib, BytesView(sectors).substr(0, kSector));
  const unsigned tracks = c.total / c.per_track;
  reader.lay_out(tracks, c.per_track,
                 second_side_blocks(c.total, c.per_track, {tracks / c.sides, c.sides}));
  EXPECT_EQ(reader.fixed_length(), c.fixed);
  EXPECT_EQ(reader.mfm(), c.mfm);
  EXPECT_EQ(reader.double_stepped(), c.double_stepped);
  expect_tracks(reader, sectors, c.per_track, tracks,
                second_side_blocks(c.total, c.per_track, {tracks / c.sides, c.sides}));
}

const std::vector<unsigned> kFmInterleave = {0, 7, 5, 3, 1, 8, 6, 4, 2};

INSTANTIATE_TEST_SUITE_P(
    Images, TrackImageReaderTest,
    ::testing::Values(
        ReaderCase{"Fm", 360, 9, 1, {testing::Density::fm, testing::CheckBytes::crc, kFmInterleave},
                   true, false, false},
        ReaderCase{"MfmDoubleSided", 1440, 18, 2,
                   {testing::Density::mfm, testing::CheckBytes::crc, {}}, true, true, false},
        ReaderCase{"FmDoubleStepped", 720, 9, 2,
                   {testing::Density::fm, testing::CheckBytes::pseudo, {}, true}, true, false,
                   true},
        ReaderCase{"MfmDoubleStepped", 720, 18, 1,
                   {testing::Density::mfm, testing::CheckBytes::crc, {}, true}, true, true,
                   true},
        ReaderCase{"FmOfNoFixedLength", 360, 9, 1,
                   {testing::Density::fm, testing::CheckBytes::crc, {}}, false, false, false, 1000},
        ReaderCase{"MfmOfNoFixedLength", 1440, 18, 2,
                   {testing::Density::mfm, testing::CheckBytes::crc, {}}, false, true, false,
                   2000}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// An image of twice the disk's tracks whose ID fields carry no places (all track 0) is
// double-stepped only when every pair of its tracks holds the same sectors: here all
// pairs do but the last, whose second track has other data in sector 0. The image is
// then read track by track as it lies. With ID fields that number the tracks as the
// drive's own, the pairs that hold the same sectors but for that one make it
// double-stepped, and of the two good copies of the last pair's sector 0 the later is
// kept.
class PairsTest : public ::testing::TestWithParam<bool> {};

TEST_P(PairsTest, AreDoubleSteppedByEqualBytesOnlyWithoutPlaces) {
  const bool places = GetParam();
  const unsigned total = 360, per_track = 9, tracks = total / per_track;
  const std::string sectors = disk(total, per_track, 1);
  const std::string other(kSector, '\x55');
  testing::TrackImageBuilder builder({testing::Density::fm, testing::CheckBytes::crc, {}});
  for (unsigned t = 0; t < tracks; ++t)
    for (unsigned copy = 0; copy < 2; ++copy) {
      std::vector<testing::RecordedSector> recorded;
      for (unsigned s = 0; s < per_track; ++s) {
        std::string data = sectors.substr((t * per_track + s) * kSector, kSector);
        if (t == tracks - 1 && copy == 1 && s == 0) data = other;
        recorded.push_back(testing::recorded_sector(s, data, places ? 2 * t + copy : 0));
      }
      builder.track(recorded);
    }
  const std::string image = builder.build();
  ASSERT_EQ(image.size(), 2 * tracks * kFmTrackLength);
  BytesTrackSource source(image);
  TrackImageReader reader;
  reader.open(source);
  reader.lay_out(tracks, per_track);
  EXPECT_TRUE(reader.fixed_length());
  EXPECT_EQ(reader.double_stepped(), places);
  EXPECT_EQ(reader.places_from_id_fields(), places);
  if (!places) {
    // Disk track 1 is the image's second track: track 0 again, not the disk's track 1.
    EXPECT_EQ(std::string(reader.read_track(1).data(0), kSector), sectors.substr(0, kSector));
    return;
  }
  EXPECT_EQ(std::string(reader.read_track(1).data(0), kSector),
            sectors.substr(per_track * kSector, kSector));
  const TrackSectors& last = reader.read_track(tracks - 1);
  EXPECT_EQ(std::string(last.data(0), kSector), other);
  EXPECT_EQ(last.state(0), SectorState::good);
}

INSTANTIATE_TEST_SUITE_P(IdFields, PairsTest, ::testing::Bool(),
                         [](const auto& param_info) {
                           return std::string(param_info.param ? "NumberTheTracks"
                                                               : "AllSayTrackZero");
                         });

// A disk of two tracks in an image of four, single-stepped (its tracks beyond the disk
// formatted, as by a drive of more tracks), the disk empty but for its volume block:
// each pair of tracks holds the same sectors but for the volume block's, which no
// double-stepped image lacks in its second copy. The tracks are read as they lie, and
// the volume block is kept.
TEST(DoubleSteppedPairsTest, LackingTheVolumeBlockInTheSecondCopyAreNotDoubleStepped) {
  const unsigned per_track = 9, tracks = 2;
  testing::SectorImageBuilder disk(tracks * per_track, per_track);
  disk.tracks_per_side(tracks).sides(1);
  const std::string sectors = disk.build();
  testing::TrackImageBuilder builder({testing::Density::fm, testing::CheckBytes::crc, {}});
  for (unsigned t = 0; t < 2 * tracks; ++t) {
    std::vector<testing::RecordedSector> recorded;
    for (unsigned s = 0; s < per_track; ++s)
      recorded.push_back(testing::recorded_sector(
          s, t < tracks ? sectors.substr((t * per_track + s) * kSector, kSector)
                        : std::string(kSector, '\0'),
          t));
    builder.track(recorded);
  }
  const std::string image = builder.build();
  BytesTrackSource source(image);
  TrackImageReader reader;
  reader.open(source);
  reader.lay_out(tracks, per_track);
  EXPECT_FALSE(reader.double_stepped());
  EXPECT_EQ(std::string(reader.read_track(0).data(0), kSector), sectors.substr(0, kSector));
}

TEST(TrackImageReaderTest, NoDataMarkIsNoVolumeBlock) {
  const std::string image(5000, '\x4E');
  BytesTrackSource source(image);
  TrackImageReader reader;
  reader.open(source);
  EXPECT_FALSE(reader.first_data_field());
}

// A damaged track names each sector's state.
TEST(TrackImageReaderTest, NamesTheStateOfEachSector) {
  const std::string sectors = disk(360, 9, 1);
  std::string image = testing::track_image_from_sectors(
      sectors, {testing::Density::fm, testing::CheckBytes::crc, {}},
      [](testing::RecordedSector& s, unsigned t) {
        if (t != 2) return;
        if (s.sector == 1) s.id_mark_byte = 0x00;
        if (s.sector == 2) s.id_check = std::array<std::uint8_t, 2>{1, 2};
        if (s.sector == 3) s.data_check = std::array<std::uint8_t, 2>{1, 2};
        if (s.sector == 5) {
          s.sector = 4;
          s.data_check = std::array<std::uint8_t, 2>{1, 2};
        }
        if (s.sector == 6) {
          s.data = std::string(kSector, '\x55');
          s.data_mark_byte = 0x00;
        }
      });
  BytesTrackSource source(image);
  TrackImageReader reader;
  reader.open(source);
  reader.lay_out(40, 9);
  // The image has the disk's size and is read as it lies until a track turns out
  // otherwise: this one, damaged, is refused and read again once the image is surveyed.
  EXPECT_FALSE(reader.read_track(0).damaged());
  EXPECT_FALSE(reader.refused());
  reader.read_track(2);
  EXPECT_TRUE(reader.refused());
  reader.start_again();
  const TrackSectors& track = reader.read_track(2);
  EXPECT_FALSE(reader.refused());

  const std::vector<SectorState> states = {
      SectorState::good,          SectorState::no_id_field,    SectorState::bad_id_check,
      SectorState::bad_data_check, SectorState::twice,         SectorState::no_id_field,
      SectorState::no_data_field, SectorState::good,           SectorState::good};
  std::string signs;
  for (unsigned s = 0; s < 9; ++s) {
    EXPECT_EQ(track.state(s), states[s]) << "sector " << s;
    signs += map_sign(track.state(s));
  }
  EXPECT_EQ(signs, ".XCCDXX..");
  EXPECT_TRUE(track.better_copy_kept(4));
  EXPECT_TRUE(track.damaged());
  // Kept as read: the data of a sector with bad check bytes; zeros for one missing.
  EXPECT_EQ(std::string(track.data(3), kSector), sectors.substr((2 * 9 + 3) * kSector, kSector));
  EXPECT_EQ(std::string(track.data(4), kSector), sectors.substr((2 * 9 + 4) * kSector, kSector));
  EXPECT_EQ(std::string(track.data(1), kSector), std::string(kSector, '\0'));
}

}  // namespace
}  // namespace ti
