// SPDX-License-Identifier: MIT
#include "disk/file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "disk/track_sector_reader.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"
#include "tests/fixtures/memory_sources.h"

namespace ti {
namespace {

using testing::FileDescriptor;
using testing::SectorImageBuilder;

// A sector image whose reader cannot read some sectors, as a track image's damaged ones.
class DamagedReader : public SectorReader {
 public:
  DamagedReader(BytesView image, std::set<std::uint32_t> unreadable)
      : image_(image), unreadable_(std::move(unreadable)) {}
  std::size_t read_sector(std::uint32_t n, char* out) override {
    return unreadable_.count(n) ? 0 : image_.read_sector(n, out);
  }

 private:
  BytesSectorReader image_;
  std::set<std::uint32_t> unreadable_;
};

struct SectorWords {
  unsigned sector;
  std::string words;
};

struct MapCase {
  std::string name;
  std::function<std::string()> image;
  std::set<std::uint32_t> unreadable;
  std::vector<SectorWords> expected;
};

// Two files: A in sector 2 with its data in 4-5; B in sector 6 with its data in two runs,
// 8-9 and 11 (the builder leaves a sector of 0xEE before each run).
std::string two_files() {
  SectorImageBuilder disk;
  disk.add_file({.name = "A"}, std::string(2 * 256, 'a'));
  disk.add_file({.name = "B"}, std::string(3 * 256, 'b'), 2);
  return disk.build();
}

class FileSystemMapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(FileSystemMapTest, NamesWhatEachSectorHolds) {
  const MapCase& c = GetParam();
  std::string image = c.image();
  DamagedReader reader(image, c.unreadable);
  FileSystem disk;
  disk.read(reader);
  for (const SectorWords& s : c.expected)
    EXPECT_EQ(describe_sector(disk, s.sector), s.words) << "sector " << s.sector;
}

INSTANTIATE_TEST_SUITE_P(
    Disks, FileSystemMapTest,
    ::testing::Values(
        MapCase{"TwoFiles", two_files, {},
                {{0, "the volume information block"},
                 {1, "the file descriptor index"},
                 {2, "the file descriptor record of A"},
                 {3, "free space"},
                 {4, "sector 0 of A"},
                 {5, "sector 1 of A"},
                 {6, "the file descriptor record of B"},
                 {9, "sector 1 of B"},
                 {11, "sector 2 of B"},
                 {12, "free space"},
                 {360, "sector 360 beyond the disk"}}},
        // A descriptor that cannot be read has no chain: its data sectors are unknown.
        MapCase{"UnreadableDescriptor", two_files, {6},
                {{6, "the file descriptor record of the file in sector 6"},
                 {4, "sector 0 of A"},
                 {8, "free space"}}},
        // A data sector that cannot be read still belongs to its file.
        MapCase{"UnreadableData", two_files, {5}, {{5, "sector 1 of A"}}},
        // Without the index, no file is known.
        MapCase{"UnreadableIndex", two_files, {1},
                {{1, "the file descriptor index"}, {2, "free space"}}},
        // A disk of 1440 sectors maps all of them.
        MapCase{"DoubleSidedDoubleDensity",
                [] {
                  SectorImageBuilder disk(1440, 18);
                  disk.descriptor(1400, {.name = "FAR", .chain = {{1430, 9}}});
                  disk.index_entry(1400);
                  return disk.build();
                },
                {},
                {{1400, "the file descriptor record of FAR"},
                 {1430, "sector 0 of FAR"},
                 {1439, "sector 9 of FAR"}}}),
    [](const ::testing::TestParamInfo<MapCase>& row) { return row.param.name; });

// Two descriptors whose chains share sector 20; the second chain also runs over the
// index, and past the disk's end.
TEST(FileSystemClaimsTest, KeepsTheFirstTwoClaimsOfASectorAndCountsThemAll) {
  SectorImageBuilder disk(30, 10);
  disk.descriptor(2, {.name = "FIRST", .chain = {{20, 1}}});
  disk.descriptor(3, {.name = "SECOND", .chain = {{1, 0}, {19, 2}, {28, 5}}});
  disk.descriptor(4, {.name = "THIRD", .chain = {{20, 0}}});
  disk.index_entry(2).index_entry(3).index_entry(4);
  std::string image = disk.build();
  BytesSectorReader reader(image);
  FileSystem fs;
  fs.read(reader);

  const SectorUse& shared = fs.use(20);
  EXPECT_EQ(shared.claims, 3);
  EXPECT_EQ(describe_claim(fs, shared.first), "sector 0 of FIRST");
  EXPECT_EQ(describe_claim(fs, shared.second), "sector 2 of SECOND");
  EXPECT_EQ(fs.use(1).claims, 2);
  EXPECT_EQ(describe_claim(fs, fs.use(1).second), "sector 0 of SECOND");
  // Run 3 holds file sectors 3-5 at 28-30: sector 30 is past the disk of 30 sectors.
  const DiskFile& second = fs.files()[1];
  EXPECT_EQ(second.chain_sectors, 6u);
  EXPECT_EQ(second.beyond_disk, 1u);
  EXPECT_EQ(second.runs.size(), 3u);
  EXPECT_TRUE(second.chain_end_mark);
}

TEST(FileSystemIndexTest, AnEntryRepeatingAnEarlierOneClaimsNothingAgain) {
  SectorImageBuilder disk;
  disk.add_file({.name = "ONCE"}, std::string(256, 'x'));
  disk.index_entry(2);
  std::string image = disk.build();
  BytesSectorReader reader(image);
  FileSystem fs;
  fs.read(reader);
  ASSERT_EQ(fs.files().size(), 2u);
  EXPECT_EQ(fs.files()[1].same_as, 0);
  EXPECT_EQ(fs.files()[1].name, "ONCE");
  EXPECT_EQ(fs.use(2).claims, 1);
  EXPECT_EQ(fs.use(4).claims, 1);
  EXPECT_EQ(fs.index_end(), IndexEnd::end_mark);
}

TEST(FileSystemChainTest, ARunBelowTheSectorsDoneHoldsNothingAndAFullChainHasNoEndMark) {
  std::vector<testing::ChainRun> chain(76, testing::ChainRun{10, 0});
  chain[0] = {5, 1};  // file sectors 0-1; the other 75 entries go back to 0
  SectorImageBuilder disk;
  disk.descriptor(2, {.name = "BACK", .chain = chain});
  disk.index_entry(2);
  std::string image = disk.build();
  BytesSectorReader reader(image);
  FileSystem fs;
  fs.read(reader);
  const DiskFile& file = fs.files()[0];
  EXPECT_EQ(file.chain_sectors, 2u);
  EXPECT_EQ(file.runs_going_back, 75u);
  EXPECT_FALSE(file.chain_end_mark);
  EXPECT_EQ(describe_sector(fs, 10), "free space");
}

// One bit a sector up to 1600 sectors; beyond, a bit for as many sectors as it takes.
TEST(FileSystemBitmapTest, ABitStandsForAnAllocationUnit) {
  SectorImageBuilder small(360, 9);
  small.mark_in_use(0, 2).mark_in_use(359);
  std::string small_image = small.build();
  BytesSectorReader small_reader(small_image);
  FileSystem fs;
  fs.read(small_reader);
  EXPECT_EQ(fs.sectors_per_bit(), 1u);
  EXPECT_TRUE(fs.marked_used(1));
  EXPECT_FALSE(fs.marked_used(2));
  EXPECT_TRUE(fs.marked_used(359));

  SectorImageBuilder large(2880, 18);
  large.mark_in_use(1439);  // sectors 2878 and 2879
  std::string large_image = large.build();
  BytesSectorReader large_reader(large_image);
  fs.read(large_reader);
  EXPECT_EQ(fs.sectors_per_bit(), 2u);
  EXPECT_TRUE(fs.marked_used(2878));
  EXPECT_TRUE(fs.marked_used(2879));
  EXPECT_FALSE(fs.marked_used(2877));
}

}  // namespace
}  // namespace ti

namespace ti {
namespace {

// A double-sided track image: the file system read through the track reader finds the
// file whose data lies on the second side, and a descriptor whose ID mark is wiped out
// cannot be read.
TEST(TrackImageSectorReaderTest, ReadsTheFileSystemOfATrackImage) {
  constexpr unsigned kTotal = 720, kPerTrack = 9;
  SectorImageBuilder disk(kTotal, kPerTrack);
  disk.sides(2);
  disk.descriptor(2, {.name = "NEAR", .chain = {{10, 0}}});
  disk.descriptor(3, {.name = "WIPED", .chain = {{11, 0}}});
  disk.descriptor(4, {.name = "FAR", .chain = {{400, 1}}});
  disk.index_entry(2).index_entry(3).index_entry(4);
  std::string image = testing::track_image_from_sectors(
      disk.build(), {testing::Density::fm, testing::CheckBytes::crc, {}},
      [](testing::RecordedSector& sector, unsigned logical_track) {
        if (logical_track * kPerTrack + sector.sector == 3) sector.id_mark_byte = 0x00;
      });

  BytesTrackSource source(image);
  TrackImageReader reader;
  reader.open(source);
  reader.lay_out(kTotal / kPerTrack, kPerTrack);
  DiskSides sides;
  sides.tracks_per_side = 40;
  sides.sides = 2;
  SectorImageOrder order(reader.track_count(), second_side_blocks(kTotal, kPerTrack, sides));
  TrackImageSectorReader sectors(reader, order, kPerTrack);
  FileSystem fs;
  fs.read(sectors);

  ASSERT_EQ(fs.files().size(), 3u);
  EXPECT_EQ(describe_sector(fs, 10), "sector 0 of NEAR");
  EXPECT_EQ(describe_sector(fs, 3), "the file descriptor record of the file in sector 3");
  EXPECT_EQ(describe_sector(fs, 11), "free space");
  EXPECT_EQ(describe_sector(fs, 401), "sector 1 of FAR");
}

}  // namespace
}  // namespace ti
