// SPDX-License-Identifier: MIT
// How the track reader reads an image: tracks of fixed length several in one read, each
// byte of the tracks once, and every sector as the sector image has it, in
// FM and in MFM, also on the longest tracks the format has (255 sectors).
#include "disk/track_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"
#include "tests/fixtures/memory_sources.h"

namespace ti {
namespace {

using testing::Density;

// A track image in memory, counting the reads and the bytes they gave.
class CountingSource : public BytesTrackSource {
 public:
  using BytesTrackSource::BytesTrackSource;
  std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t n) override {
    std::size_t got = BytesTrackSource::read_at(offset, buffer, n);
    ++reads;
    bytes += got;
    return got;
  }
  int reads = 0;
  std::size_t bytes = 0;
};

struct ReadCase {
  const char* name;
  Density density;
  unsigned sectors;
  unsigned per_track;
  bool fixed;  // tracks of the standard length, found at fixed places
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// The case's disk, a file filling most of it, and its track image.
std::string disk_of(const ReadCase& c) {
  testing::SectorImageBuilder disk(static_cast<std::uint16_t>(c.sectors),
                                   static_cast<std::uint8_t>(c.per_track));
  disk.add_file({.name = "DATA"}, testing::pattern_data(c.sectors * 200, 7), 3);
  return disk.build();
}

std::string track_image_of(const ReadCase& c, const std::string& sectors) {
  return testing::track_image_from_sectors(sectors, {c.density, testing::CheckBytes::crc, {}});
}

class TrackReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TrackReads, TakeSeveralTracksAtOnceAndEachByteOnce) {
  const ReadCase& c = GetParam();
  const std::string sectors = disk_of(c);
  const std::string image = track_image_of(c, sectors);
  CountingSource source(image);
  TrackImageReader reader;
  reader.open(source);
  ASSERT_TRUE(reader.first_data_field());
  const unsigned tracks = c.sectors / c.per_track;
  reader.lay_out(tracks, c.per_track);
  ASSERT_EQ(reader.fixed_length(), c.fixed);
  ASSERT_EQ(reader.track_count(), tracks);

  source.reads = 0;
  source.bytes = 0;
  for (unsigned t = 0; t < tracks; ++t) {
    const TrackSectors& track = reader.read_track(t);
    ASSERT_EQ(track.sector_count(), c.per_track);
    for (unsigned s = 0; s < c.per_track; ++s) {
      ASSERT_EQ(track.state(s), SectorState::good) << "track " << t << " sector " << s;
      ASSERT_EQ(std::memcmp(track.data(s), sectors.data() + (t * c.per_track + s) * 256, 256), 0)
          << "track " << t << " sector " << s;
    }
  }
  const std::size_t track_length = image.size() / tracks;
  const std::size_t at_once = TrackImageReader::kMaxTrackBytes / track_length;
  ASSERT_GE(at_once, 1u) << "a track of " << track_length << " bytes does not fit whole";
  // The first track may still stand in the buffer from the look at the layout; tracks
  // told apart by their ID fields are read one at a time.
  const std::size_t reads = c.fixed ? (tracks + at_once - 1) / at_once + 1 : tracks + 1;
  EXPECT_LE(source.reads, static_cast<int>(reads));
  EXPECT_LE(source.bytes, image.size());
}

// A track image that its source holds in memory, as retrack holds an image of at most
// 1 MiB: read in place, its sectors pointing into it.
class HeldSource : public CountingSource {
 public:
  explicit HeldSource(BytesView image) : CountingSource(image), bytes_(image) {}
  std::optional<BytesView> in_memory() override { return bytes_; }

 private:
  BytesView bytes_;
};

TEST_P(TrackReads, TakeAnImageHeldInMemoryInPlace) {
  const ReadCase& c = GetParam();
  const std::string sectors = disk_of(c);
  const std::string image = track_image_of(c, sectors);
  HeldSource source(image);
  TrackImageReader reader;
  reader.open(source);
  ASSERT_TRUE(reader.first_data_field());
  const unsigned tracks = c.sectors / c.per_track;
  reader.lay_out(tracks, c.per_track);
  ASSERT_EQ(reader.fixed_length(), c.fixed);

  source.reads = 0;
  for (unsigned t = 0; t < tracks; ++t) {
    const TrackSectors& track = reader.read_track(t);
    ASSERT_EQ(track.sector_count(), c.per_track);
    for (unsigned s = 0; s < c.per_track; ++s) {
      ASSERT_EQ(track.state(s), SectorState::good) << "track " << t << " sector " << s;
      ASSERT_GE(track.data(s), image.data()) << "track " << t << " sector " << s;
      ASSERT_LE(track.data(s) + 256, image.data() + image.size()) << "track " << t << " sector " << s;
      ASSERT_EQ(std::memcmp(track.data(s), sectors.data() + (t * c.per_track + s) * 256, 256), 0)
          << "track " << t << " sector " << s;
    }
    // Every track stays where it lies: the sectors handed out stay valid.
    if (t + 1 < tracks) {
      EXPECT_TRUE(reader.keeps_sectors_through(t + 1)) << "track " << t;
    }
  }
  EXPECT_EQ(source.reads, 0);
}

INSTANTIATE_TEST_SUITE_P(Recordings, TrackReads,
                         ::testing::Values(ReadCase{"fm_single_sided", Density::fm, 360, 9, true},
                                           ReadCase{"mfm_single_sided", Density::mfm, 720, 18, true},
                                           // The longest tracks of the format, whole.
                                           ReadCase{"mfm_255_sectors", Density::mfm, 1020, 255, false},
                                           ReadCase{"fm_255_sectors", Density::fm, 1020, 255, false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ti
