// SPDX-License-Identifier: MIT
// Which images unspool reads as PC99 track images, and what it reads of them: a track
// image of a TI disk, FM or MFM, is taken and read as the sector image it holds; a
// sector image, or bytes with marks in the wrong places, are not.
#include "unspool/image_source.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "batch/console.h"
#include "files/files.h"
#include "tests/fixtures/memory_host.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti {
namespace {

using testing::CheckBytes;
using testing::Density;

std::string disk_sectors() {
  testing::SectorImageBuilder disk;
  disk.add_file({.name = "LOAD"}, testing::pattern_data(3 * 256, 4), 2);
  return disk.build();
}

std::string track_image(Density density) {
  return testing::track_image_from_sectors(disk_sectors(), {density, CheckBytes::crc, {}});
}

// A track image whose first data field holds no volume mark.
std::string track_image_of_no_disk() {
  testing::SectorImageBuilder disk;
  disk.volume_mark("XYZ");
  return testing::track_image_from_sectors(disk.build(), {Density::fm, CheckBytes::crc, {}});
}

// A sector image whose volume name holds the marks of a track and a volume mark.
std::string sector_image_with_marks_in_front() {
  testing::SectorImageBuilder disk;
  disk.patch(0, std::string("\xFF\x00\xFE\x00\x00\x01\x01\xFB", 8));
  return disk.build();
}

// The marks of a track image, a volume information block behind them, laid out
// wrongly.
std::string marks(std::size_t lead, std::size_t id_to_data) {
  std::string block(256, '\0');
  block.replace(13, 3, "DSK");
  return std::string(lead, '\xFF') + "\xFE" + std::string(id_to_data, '\x4E') + "\xFB" + block;
}

struct KindCase {
  const char* name;
  std::string image;
  bool track_image;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

const KindCase kKinds[] = {
    {"FmTrackImage", track_image(Density::fm), true},
    {"MfmTrackImage", track_image(Density::mfm), true},
    {"SectorImage", disk_sectors(), false},
    {"TrackImageOfNoTiDisk", track_image_of_no_disk(), false},
    // An ID mark with no data mark behind it.
    {"IdMarkAlone", std::string(16, '\xFF') + std::string(6, '\0') + "\xFE" + std::string(400, '\x11'),
     false},
    {"Empty", "", false},
    {"SectorImageWithTrackMarksInFront", sector_image_with_marks_in_front(), false},
    // The data mark too far behind the ID mark to be its sector's.
    {"DataMarkFarBehindTheIdMark", marks(16, 200), false},
    // The marks later than the start of a track image.
    {"MarksFarIntoTheImage", marks(9000, 20), false},
};

class TrackImageKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(TrackImageKindTest, IsTakenForWhatItHolds) {
  const KindCase& c = GetParam();
  testing::MemoryHost host;
  host.put_file("IMG.DSK", c.image);
  Console console(host);
  Files files(host);
  FailureHandler handler;
  CommandLine command_line;
  RunRecord record;
  Session session{host, console, files, handler, command_line, record, "unspool"};
  files.open(kImageChannel, "IMG.DSK", OpenMode::image);
  ImageSource source(files);

  ASSERT_EQ(source.take_track_image(session, "IMG.DSK"), c.track_image);
  EXPECT_EQ(source.track_image(), c.track_image);
  if (!c.track_image) return;
  // Read as the sector image it holds, sector by sector and across sectors alike.
  const std::string sectors = disk_sectors();
  EXPECT_EQ(source.size(), sectors.size());
  source.set_position(1);
  EXPECT_TRUE(source.read(sectors.size() + 100) == sectors) << "the whole disk, and no more";
  source.set_position(2 * 256 + 200 + 1);
  EXPECT_EQ(source.read(300), sectors.substr(2 * 256 + 200, 300)) << "across a sector's end";
  EXPECT_EQ(record.status, kExitNormal);
  EXPECT_EQ(host.errors, "");
  source.close();
  EXPECT_FALSE(files.is_open(kImageChannel));
}

INSTANTIATE_TEST_SUITE_P(Images, TrackImageKindTest, ::testing::ValuesIn(kKinds),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ti
