// SPDX-License-Identifier: MIT
// The order in which RETRACK writes a sector image: a disk whose second side fits in
// memory gets it written once in its final order, a larger one is written in the order
// of the track image and reordered in place on the file it holds open. Both give what
// writing every track in track-image order and then swapping the second side's blocks
// in the file gives, the way the format was always converted, and a failing image leaves
// exactly what that leaves: the whole tracks converted before the failure, in the order
// of the track image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti::testing {
namespace {

constexpr std::size_t kSector = 256;

struct Disk {
  unsigned total, per_track, tracks_per_side, sides;
};

// Every sector from 2 on distinct and led by its own number.
std::string disk_sectors(const Disk& d) {
  SectorImageBuilder disk(static_cast<std::uint16_t>(d.total), static_cast<std::uint8_t>(d.per_track));
  disk.tracks_per_side(static_cast<std::uint8_t>(d.tracks_per_side))
      .sides(static_cast<std::uint8_t>(d.sides));
  disk.sector_data(2, numbered_sector_data(d.total, d.total));
  return disk.build();
}

// The blocks from first to first + count - 1 of an image swapped pair by pair in place,
// with a file's rules: reads past the end give fewer bytes or none, an empty block is
// not written, a write past the end extends the image with zeros in between.
std::string swapped_in_place(std::string file, std::size_t first, std::size_t count,
                             std::size_t block) {
  auto read = [&](std::size_t at) { return at < file.size() ? file.substr(at, block) : ""; };
  auto write = [&](std::size_t at, const std::string& data) {
    if (data.empty()) return;
    if (file.size() < at + data.size()) file.resize(at + data.size(), '\0');
    file.replace(at, data.size(), data);
  };
  for (std::size_t i = 0; i < count / 2; ++i) {
    std::size_t near = (first + i) * block, far = (first + count - 1 - i) * block;
    std::string a = read(near), z = read(far);
    write(far, a);
    write(near, z);
  }
  return file;
}

enum class Cut { none, inside_track, inside_last_data_field };

struct OrderCase {
  const char* name;
  Disk disk;
  Cut cut = Cut::none;
  unsigned cut_track = 0;  // the track of the track image the cut lies in
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

// A double-sided disk of 40 tracks of 128 sectors a side: its second side, 1.3 MB, is
// more than the converter keeps in memory.
constexpr Disk kLarge{10240, 128, 40, 2};
constexpr Disk kDoubleSided40{1440, 18, 40, 2};

class SectorImageOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SectorImageOrderTest, IsTheTrackOrderWithTheSecondSideSwappedInPlace) {
  const OrderCase& c = GetParam();
  const Disk& d = c.disk;
  const std::size_t block = d.per_track * kSector;
  const unsigned tracks = d.total / d.per_track;
  std::string sectors = disk_sectors(d);
  std::string track_image =
      track_image_from_sectors(sectors, {Density::mfm, CheckBytes::crc, {}});

  // What writing each track in the order of the track image gives: the second side's
  // tracks come in cylinder order, logical tracks 2N-1 down to N.
  const std::size_t first = d.sides == 2 ? d.tracks_per_side : tracks;
  const std::size_t count = d.sides == 2 ? d.tracks_per_side : 0;
  std::string in_track_order = sectors;
  for (std::size_t i = 0; i < count; ++i)
    in_track_order.replace((first + i) * block, block,
                           sectors.substr((first + count - 1 - i) * block, block));

  // A cut image is converted whole: what it lacks is zeros, and the sector image has
  // the disk's full size.
  std::string expected;
  if (c.cut == Cut::inside_track) {
    const std::size_t track_length = track_image.size() / tracks;
    const std::size_t cut_at = track_length / 2;
    track_image.resize(c.cut_track * track_length + cut_at);
    // An MFM track of the builder: a 40-byte gap, then 340 bytes a sector, its data field
    // 58 bytes in, 258 bytes long with its check bytes.
    std::string written = in_track_order;
    for (unsigned s = 0; s < d.per_track; ++s)
      if (40 + s * 340 + 58 + 258 > cut_at)
        written.replace(c.cut_track * block + s * kSector, kSector, kSector, '\0');
    written.replace((c.cut_track + 1) * block, std::string::npos,
                    written.size() - (c.cut_track + 1) * block, '\0');
    expected = count ? swapped_in_place(written, first, count, block) : written;
  } else if (c.cut == Cut::inside_last_data_field) {
    // The last data field of the file is the last sector of logical track N.
    std::size_t field = track_image.rfind(in_track_order.substr(in_track_order.size() - kSector));
    ASSERT_NE(field, std::string::npos);
    track_image.resize(field + 100);
    std::string written = in_track_order;
    written.replace(written.size() - kSector + 100, std::string::npos, kSector - 100, '\0');
    expected = count ? swapped_in_place(written, first, count, block) : written;
  } else {
    expected = count ? swapped_in_place(in_track_order, first, count, block) : in_track_order;
    ASSERT_TRUE(expected == sectors) << "the reference gives back the disk";
  }

  ScratchDir dir;
  write_file(dir / "DISK.DSK", track_image);
  ProgramResult result = run_program({retrack_binary(), {"disk"}, dir.path()});

  EXPECT_EQ(result.exit_status, c.cut == Cut::none ? 0 : 4) << result.output;
  std::string output = read_file(dir / "DISK.V9");
  EXPECT_EQ(output.size(), expected.size());
  EXPECT_TRUE(output == expected) << "first difference at byte "
                                  << std::mismatch(output.begin(), output.end(), expected.begin(),
                                                   expected.end()).first - output.begin();
}

INSTANTIATE_TEST_SUITE_P(
    Disks, SectorImageOrderTest,
    ::testing::Values(
        OrderCase{"DoubleSided40Tracks", kDoubleSided40},
        OrderCase{"DoubleSided80Tracks", {2880, 18, 80, 2}},
        OrderCase{"DoubleSided80TracksOf9", {1440, 9, 80, 2}},
        OrderCase{"SingleSided40Tracks", {360, 9, 40, 1}},
        OrderCase{"SingleSided18Sectors", {720, 18, 40, 1}},
        OrderCase{"SingleSided80Tracks", {1440, 18, 80, 1}},
        OrderCase{"AboveTheMemoryLimit", kLarge},
        OrderCase{"CutInTheFirstSide", kDoubleSided40, Cut::inside_track, 10},
        OrderCase{"CutInTheSecondSide", kDoubleSided40, Cut::inside_track, 60},
        OrderCase{"CutInTheSecondSideAboveTheLimit", kLarge, Cut::inside_track, 50},
        OrderCase{"CutInTheFirstSideAboveTheLimit", kLarge, Cut::inside_track, 5},
        OrderCase{"CutInTheLastDataField", kDoubleSided40, Cut::inside_last_data_field},
        OrderCase{"CutInTheLastDataFieldAboveTheLimit", kLarge, Cut::inside_last_data_field}),
    [](const ::testing::TestParamInfo<OrderCase>& p) { return std::string(p.param.name); });

// A rejected image destroys nothing, whatever size its disk would have.
TEST(SectorImageOrderTest, RejectedImageLeavesTheExistingSectorImage) {
  for (const Disk& d : {kDoubleSided40, kLarge}) {
    ScratchDir dir;
    std::string sectors = disk_sectors(d);
    sectors.replace(13, 3, "DSX");
    write_file(dir / "DISK.DSK", track_image_from_sectors(sectors, {Density::mfm, CheckBytes::crc, {}}));
    write_file(dir / "DISK.V9", "an older sector image");

    ProgramResult result = run_program({retrack_binary(), {"disk"}, dir.path()});

    EXPECT_EQ(result.exit_status, 2) << result.output;
    EXPECT_EQ(read_file(dir / "DISK.V9"), "an older sector image");
  }
}

}  // namespace
}  // namespace ti::testing
