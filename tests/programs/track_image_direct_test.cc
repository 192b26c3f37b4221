// SPDX-License-Identifier: MIT
// unspool on a PC99 track image, read directly: the files, the console lines and the
// error-stream lines are those of retrack followed by unspool, for clean and damaged
// images, single and double-sided, FM and MFM; the catalogue of a track image; and
// nothing written besides the files.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti::testing {
namespace {

constexpr std::size_t kSector = 256;

ProgramResult run(const std::string& program, const ScratchDir& dir,
                  const std::vector<std::string>& args) {
  return run_program({program, args, dir.path()});
}

// A disk with a program, a text file and, on a disk of two sides, a file long enough to
// reach the second side.
std::string disk_sectors(unsigned total, unsigned per_track, unsigned sides) {
  SectorImageBuilder disk(static_cast<std::uint16_t>(total), static_cast<std::uint8_t>(per_track));
  disk.volume_name("DIRECT").sides(static_cast<std::uint8_t>(sides)).tracks_per_side(40);
  disk.add_file({.name = "LOAD", .status_flags = file_flags::program, .end_of_file_offset = 0x20},
                pattern_data(3 * kSector, 1), 2);
  RecordData text = variable_record_data({"HELLO", "", std::string(80, 'T')});
  disk.add_file(record_file("TEXT", file_flags::display_variable, 80, text), text.data);
  if (sides == 2) disk.add_file({.name = "BIG_DATA"}, pattern_data((total * 2 / 3) * kSector, 2), 3);
  return disk.build();
}

struct DirectCase {
  const char* name;
  unsigned total, per_track, sides;
  Density density;
  SectorAdjuster adjust = {};
  int status = 0;
  // Each track recorded twice, as for an 80-track drive; the adjuster sees both
  // recordings.
  bool double_stepped = false;
};

void PrintTo(const DirectCase& c, std::ostream* os) { *os << c.name; }

// Damage in the tracks that hold the files' data (logical track 0 holds sectors 0-8).
void lose_sector_4_of_track_0(RecordedSector& s, unsigned logical_track) {
  if (logical_track == 0 && s.sector == 4) s.id_mark_byte = 0x00;
}
void bad_check_bytes_on_track_1(RecordedSector& s, unsigned logical_track) {
  if (logical_track == 1 && s.sector == 2) s.data_check = std::array<std::uint8_t, 2>{0x12, 0x34};
}
void damage_both_sides(RecordedSector& s, unsigned logical_track) {
  if (logical_track == 0 && s.sector == 3) s.data_check = std::array<std::uint8_t, 2>{0, 0};
  if (logical_track == 70 && s.sector == 1) s.id_mark_byte = 0x00;
}
// The last sector of the last track, in the image and on the disk: the last track read.
void lose_the_last_sector(RecordedSector& s, unsigned logical_track) {
  if (logical_track == 39 && s.sector == 8) s.id_mark_byte = 0x00;
}
// The last track of each side: on a disk of two sides, one of them is the image's last.
void damage_the_last_track_of_each_side(RecordedSector& s, unsigned logical_track) {
  if ((logical_track == 39 || logical_track == 40 || logical_track == 79) && s.sector == 0)
    s.data_check = std::array<std::uint8_t, 2>{0, 0};
}

const DirectCase kCases[] = {
    {"SingleSidedFm", 360, 9, 1, Density::fm},
    {"DoubleSidedFm", 720, 9, 2, Density::fm},
    {"DoubleSidedMfm", 1440, 18, 2, Density::mfm},
    {"MissingSector", 360, 9, 1, Density::fm, &lose_sector_4_of_track_0, 4},
    {"BadCheckBytes", 360, 9, 1, Density::fm, &bad_check_bytes_on_track_1, 4},
    {"DamageOnBothSides", 720, 9, 2, Density::fm, &damage_both_sides, 4},
    {"DamageOnTheLastTrack", 360, 9, 1, Density::fm, &lose_the_last_sector, 4},
    {"DamageOnTheLastTrackOfEachSide", 720, 9, 2, Density::fm,
     &damage_the_last_track_of_each_side, 4},
    // Said on the error stream as retrack says it, with the count of tracks.
    {"DoubleStepped", 360, 9, 1, Density::fm, {}, 0, true},
    {"DoubleSteppedDoubleSided", 1440, 18, 2, Density::mfm, {}, 0, true},
    // Damage in both recordings of the last track: the last two tracks of the image.
    {"DoubleSteppedWithDamageOnTheLastTrack", 360, 9, 1, Density::fm, &lose_the_last_sector, 4,
     true},
};

// The file tree below root with the bytes of each file.
std::vector<std::string> tree_with_bytes(const std::string& root) {
  std::vector<std::string> out;
  for (const std::string& path : walk_tree(root)) {
    out.push_back(path);
    if (path.back() != '/') out.push_back(read_file(root + "/" + path));
  }
  return out;
}

// retrack's lines about the image, which unspool must print the same: the console lines
// of missing sectors, and the error stream's lines with the program's name.
std::string console_damage(const std::string& retrack_output) {
  std::string lines;
  std::size_t at = 0;
  while ((at = retrack_output.find("  No sector ", at)) != std::string::npos) {
    std::size_t end = retrack_output.find("\r\n", at) + 2;
    lines += retrack_output.substr(at, end - at);
    at = end;
  }
  return lines;
}

std::string renamed(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

class TrackImageDirectTest : public ::testing::TestWithParam<DirectCase> {};

TEST_P(TrackImageDirectTest, GivesTheFilesOfRetrackFollowedByUnspool) {
  const DirectCase& c = GetParam();
  const std::string image =
      track_image_from_sectors(disk_sectors(c.total, c.per_track, c.sides),
                               {c.density, CheckBytes::crc, {}, c.double_stepped}, c.adjust,
                               c.double_stepped ? c.adjust : SectorAdjuster{});
  // Two steps: retrack, then unspool on its sector image.
  ScratchDir two_steps;
  write_file(two_steps / "DISK.DSK", image);
  ProgramResult converted = run(retrack_binary(), two_steps, {"disk"});
  ASSERT_EQ(converted.exit_status, c.status) << converted.output << converted.errors;
  ProgramResult unpacked = run(unspool_binary(), two_steps, {"disk"});
  ASSERT_EQ(unpacked.exit_status, 0) << unpacked.output << unpacked.errors;

  // One step: unspool on the track image.
  ScratchDir one_step;
  write_file(one_step / "DISK.DSK", image);
  ProgramResult direct = run(unspool_binary(), one_step, {"disk.dsk"});

  EXPECT_EQ(direct.exit_status, c.status);
  EXPECT_EQ(tree_with_bytes(one_step / "DISK"), tree_with_bytes(two_steps / "DISK"));
  std::vector<std::string> written{"DISK.DSK", "DISK/", "DISK/LOAD", "DISK/TEXT"};
  if (c.sides == 2) written.insert(written.begin() + 2, "DISK/BIG_DATA");
  EXPECT_EQ(walk_tree(one_step.path()), written) << "nothing written besides the files";
  const std::string copying = unpacked.output.substr(kUnspoolStart.size());
  EXPECT_EQ(direct.output,
            kUnspoolStart + console_damage(converted.output) + renamed(copying, "DISK.V9:", "DISK.DSK:"));
  EXPECT_EQ(direct.errors, renamed(converted.errors, "retrack: ", "unspool: "));
}

INSTANTIATE_TEST_SUITE_P(Images, TrackImageDirectTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TrackImageDirectTest, TheCatalogueOfATrackImageIsThatOfItsSectorImage) {
  const std::string image =
      track_image_from_sectors(disk_sectors(720, 9, 2), {Density::fm, CheckBytes::crc, {}});
  ScratchDir dir;
  write_file(dir / "DISK.DSK", image);
  ASSERT_EQ(run(retrack_binary(), dir, {"disk"}).exit_status, 0);
  ProgramResult of_sectors = run(unspool_binary(), dir, {"--list=tsv", "disk"});
  std::vector<std::string> before = walk_tree(dir.path());

  ProgramResult of_tracks = run(unspool_binary(), dir, {"--list=tsv", "disk.dsk"});

  EXPECT_EQ(of_tracks.exit_status, 0);
  EXPECT_EQ(of_tracks.output, renamed(of_sectors.output, "DISK.V9\t", "DISK.DSK\t"));
  EXPECT_NE(of_tracks.output.find("\nDISK.DSK\tDIRECT\tBIG_DATA\t"), std::string::npos) << of_tracks.output;
  EXPECT_EQ(walk_tree(dir.path()), before) << "nothing written";
}

// A volume information block of no sectors a track fails as the format's home system
// divides, and as retrack fails on the same image: 0 / 0 overflows, any other total is a
// division by zero.
struct NoSectorsCase {
  const char* name;
  unsigned total;
  std::string message;
};

void PrintTo(const NoSectorsCase& c, std::ostream* os) { *os << c.name; }

class NoSectorsPerTrackTest : public ::testing::TestWithParam<NoSectorsCase> {};

TEST_P(NoSectorsPerTrackTest, FailsAsRetrackDoes) {
  const NoSectorsCase& c = GetParam();
  std::string sectors = disk_sectors(360, 9, 1);
  sectors[10] = static_cast<char>(c.total >> 8);
  sectors[11] = static_cast<char>(c.total & 0xFF);
  sectors[12] = 0;
  // Recorded as 40 tracks of 9 sectors, whatever the volume information block says.
  TrackImageBuilder image({Density::fm, CheckBytes::crc, {}});
  for (unsigned track = 0; track < 40; ++track) {
    std::vector<RecordedSector> recorded;
    for (unsigned s = 0; s < 9; ++s)
      recorded.push_back(
          recorded_sector(s, sectors.substr((track * 9 + s) * kSector, kSector), track));
    image.track(recorded);
  }
  ScratchDir dir;
  write_file(dir / "DISK.DSK", image.build());

  ProgramResult unspool = run(unspool_binary(), dir, {"disk.dsk"});
  ProgramResult retrack = run(retrack_binary(), dir, {"disk"});

  EXPECT_EQ(unspool.exit_status, 1);
  EXPECT_NE(unspool.output.find("\r\n" + c.message + " in line 0 of module UNSPOOL "),
            std::string::npos)
      << unspool.output;
  EXPECT_EQ(retrack.exit_status, 1);
  EXPECT_NE(retrack.output.find("\r\n" + c.message + " in module RETRACK "),
            std::string::npos)
      << retrack.output;
  EXPECT_FALSE(exists(dir / "DISK"));
}

INSTANTIATE_TEST_SUITE_P(VolumeBlocks, NoSectorsPerTrackTest,
                         ::testing::Values(NoSectorsCase{"OfSomeSectors", 360, "Division by zero"},
                                           NoSectorsCase{"OfNoSectors", 0, "Overflow"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Neither kind: the first bytes hold no volume mark and no track's marks.
TEST(TrackImageDirectTest, AnImageOfNeitherKindIsNotAV9t9Disk) {
  ScratchDir dir;
  // Gap bytes and an ID mark, but without the sync bytes before it.
  write_file(dir / "ODD.DSK", std::string(16, '\xFF') + "\xFE" + std::string(400, '\x11'));
  ProgramResult result = run(unspool_binary(), dir, {"odd.dsk"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.output, kUnspoolStart + "ODD.DSK is not a V9T9 disk.\r\n");
  EXPECT_FALSE(exists(dir / "ODD"));
}

// A track image whose first data field is no volume information block.
TEST(TrackImageDirectTest, ATrackImageOfNoTiDiskIsNotAV9t9Disk) {
  ScratchDir dir;
  SectorImageBuilder disk;
  disk.volume_mark("XYZ");
  write_file(dir / "ODD.DSK", track_image_from_sectors(disk.build(), {Density::fm, CheckBytes::crc, {}}));
  ProgramResult result = run(unspool_binary(), dir, {"odd.dsk"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.output, kUnspoolStart + "ODD.DSK is not a V9T9 disk.\r\n");
}

}  // namespace
}  // namespace ti::testing
