// SPDX-License-Identifier: MIT
// RETRACK end to end: PC99 track images made by the test builders are converted by the
// built program in a scratch directory, and the sector image it writes is compared with
// the one the track image was made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/same_image.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti::testing {
namespace {

constexpr std::size_t kSector = 256;
constexpr std::size_t kFmTrack = 3253;
constexpr int kExitFailure = 1;
constexpr int kExitStopped = 2;
constexpr int kExitDamage = 4;

const std::vector<unsigned> kFmInterleave = {0, 7, 5, 3, 1, 8, 6, 4, 2};
const std::vector<unsigned> kMfmInterleave = {0, 11, 4, 15, 8, 1, 12, 5, 16,
                                              9, 2,  13, 6, 17, 10, 3, 14, 7};

const TrackLayout kFm{Density::fm, CheckBytes::crc, {}};

// A disk whose every sector from 2 on holds distinct data, led by its own number, so
// that a sector or track in the wrong place shows.
std::string disk_sectors(unsigned total, unsigned per_track, unsigned tracks_per_side,
                         unsigned sides, unsigned seed = 0) {
  SectorImageBuilder disk(static_cast<std::uint16_t>(total), static_cast<std::uint8_t>(per_track));
  disk.tracks_per_side(static_cast<std::uint8_t>(tracks_per_side))
      .sides(static_cast<std::uint8_t>(sides));
  if (total > 2) disk.sector_data(2, numbered_sector_data(total, seed));
  return disk.build();
}

// A 360-sector single-sided disk, the common case.
std::string small_disk(unsigned seed = 0) { return disk_sectors(360, 9, 40, 1, seed); }

ProgramResult retrack(const ScratchDir& dir, const std::string& argument) {
  return run_program({retrack_binary(), {argument}, dir.path(), {}});
}

// What follows the start lines.
std::string after_start_lines(const std::string& output) {
  std::size_t at = output.find("Converting  ");
  return at == std::string::npos ? output : output.substr(at);
}

// Runs retrack on DISK.DSK in dir: one progress line, a normal end, and DISK.V9 holding
// exactly the expected sectors.
void expect_converted_disk(const ScratchDir& dir, const std::string& expected) {
  ProgramResult result = retrack(dir, "disk");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(after_start_lines(result.output), "Converting  DISK.DSK > DISK.V9\r\n");
  EXPECT_TRUE(same_image(expected, read_file(dir / "DISK.V9")));
}

std::string report(const std::string& message) {
  return message + " in module RETRACK  at address ";
}

// Test names, and the cases in failure messages, by the cases' own names.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}
template <class Case>
void print_name(const Case& c, std::ostream* os) {
  *os << c.name;
}

// --- The round trip ----------------------------------------------------------------

struct Geometry {
  const char* name;
  unsigned total, per_track, tracks_per_side, sides;
  TrackLayout layout;
};

void PrintTo(const Geometry& c, std::ostream* os) { print_name(c, os); }

class RoundTripTest : public ::testing::TestWithParam<Geometry> {};

TEST_P(RoundTripTest, GivesBackTheSectorImage) {
  const Geometry& g = GetParam();
  ScratchDir dir;
  std::string sectors = disk_sectors(g.total, g.per_track, g.tracks_per_side, g.sides);
  write_file(dir / "DISK.DSK", track_image_from_sectors(sectors, g.layout));

  expect_converted_disk(dir, sectors);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, RoundTripTest,
    ::testing::Values(
        Geometry{"SingleSided9", 360, 9, 40, 1, {Density::fm, CheckBytes::crc, kFmInterleave}},
        Geometry{"SingleSided18", 720, 18, 40, 1,
                 {Density::mfm, CheckBytes::pseudo, kMfmInterleave}},
        Geometry{"DoubleSided9", 720, 9, 40, 2, {Density::fm, CheckBytes::pseudo, {}}},
        Geometry{"DoubleSided18", 1440, 18, 40, 2,
                 {Density::mfm, CheckBytes::crc, kMfmInterleave}},
        Geometry{"EightyTracksDoubleSided", 1440, 9, 80, 2,
                 {Density::fm, CheckBytes::crc, kFmInterleave}},
        // 360 sectors never get the second-side pass, even where no geometry says
        // single-sided and the image has 90 tracks.
        Geometry{"ThreeSixtyWithoutGeometry", 360, 4, 0, 0, {Density::fm, CheckBytes::crc, {}}}),
    case_name<Geometry>);

// --- The second side, laid out by hand ---------------------------------------------------

// Where each logical track of a double-sided disk lies in a PC99 track image, stated
// here without the track image builder: the image holds side 0's tracks first, from the
// outermost cylinder inwards, then side 1's, again from cylinder 0 inwards. The TI disk
// counts its logical tracks 0 to T-1 down side 0 and T to 2T-1 back up side 1, so that
// logical track T lies on side 1's innermost cylinder T-1 and logical track 2T-1 on side
// 1's cylinder 0.
struct Placement {
  unsigned side, cylinder, logical_track;
};

struct HandLaidDisk {
  const char* name;
  unsigned per_track;
  std::uint8_t tracks_per_side_byte, sides_byte;  // the volume block's geometry bytes
  std::vector<Placement> placements;              // in the order of the track image
};

void PrintTo(const HandLaidDisk& c, std::ostream* os) { print_name(c, os); }

// 3 tracks a side, 2 sectors a track, 12 sectors.
const std::vector<Placement> kThreeTracksASide = {
    {0, 0, 0}, {0, 1, 1}, {0, 2, 2},  // side 0, cylinders 0 to 2: logical tracks 0 to 2
    {1, 0, 5}, {1, 1, 4}, {1, 2, 3},  // side 1, cylinders 0 to 2: logical tracks 5 down to 3
};

// 40 tracks a side, the layout a disk without geometry bytes is taken to have.
std::vector<Placement> forty_tracks_a_side() {
  std::vector<Placement> placements;
  for (unsigned c = 0; c < 40; ++c) placements.push_back({0, c, c});
  for (unsigned c = 0; c < 40; ++c) placements.push_back({1, c, 79 - c});
  return placements;
}

// Logical sector n: 256 bytes of value 0x20 + n (mod 256) behind the letters "LS" and n
// high byte first; sector 0 is a volume information block of the disk's geometry.
std::string hand_laid_sector(unsigned n, unsigned total, const HandLaidDisk& disk) {
  if (n == 0) {
    std::string vib = std::string("HANDLAID  ") + static_cast<char>(total >> 8) +
                      static_cast<char>(total & 0xFF) + static_cast<char>(disk.per_track) +
                      "DSK" + '\0' + static_cast<char>(disk.tracks_per_side_byte) +
                      static_cast<char>(disk.sides_byte);
    vib.resize(kSector, '\xA5');
    return vib;
  }
  std::string data(kSector, static_cast<char>(0x20 + n));
  data.replace(0, 4, std::string("LS") + static_cast<char>(n >> 8) + static_cast<char>(n & 0xFF));
  return data;
}

class HandLaidSecondSideTest : public ::testing::TestWithParam<HandLaidDisk> {};

TEST_P(HandLaidSecondSideTest, ComesOutInLogicalOrder) {
  const HandLaidDisk& disk = GetParam();
  const unsigned total = static_cast<unsigned>(disk.placements.size()) * disk.per_track;
  ScratchDir dir;
  // The first data field of the image is the volume information block; after it, each
  // track records its sectors from the highest number down, so that the output's
  // ascending order within a track shows too. Sector 1 of every side-1 track carries a
  // deleted-data mark.
  TrackImageBuilder image({Density::fm, CheckBytes::pseudo, {}});
  for (const Placement& p : disk.placements) {
    std::vector<RecordedSector> recorded;
    for (unsigned s = 0; s < disk.per_track; ++s) {
      auto sector = recorded_sector(
          s, hand_laid_sector(p.logical_track * disk.per_track + s, total, disk), p.cylinder,
          p.side);
      sector.deleted = p.side == 1 && s == 1;
      if (p.logical_track == 0)
        recorded.push_back(sector);
      else
        recorded.insert(recorded.begin(), sector);
    }
    image.track(recorded);
  }
  write_file(dir / "DISK.DSK", image.build());
  std::string expected;
  for (unsigned n = 0; n < total; ++n) expected += hand_laid_sector(n, total, disk);

  expect_converted_disk(dir, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, HandLaidSecondSideTest,
    ::testing::Values(HandLaidDisk{"ThreeTracksASide", 2, 3, 2, kThreeTracksASide},
                      HandLaidDisk{"FortyTracksASideWithoutGeometry", 1, 0, 0,
                                   forty_tracks_a_side()}),
    case_name<HandLaidDisk>);

// --- The volume check ----------------------------------------------------------------

struct MarkCase {
  const char* name;
  std::string mark;         // bytes 13-15 of the volume information block
  std::string track_image;  // empty: the small disk with that mark
  bool passes;
};

std::string disk_marked(const std::string& mark) {
  std::string sectors = small_disk();
  sectors.replace(13, 3, mark);
  return sectors;
}

const MarkCase kMarkCases[] = {
    {"LowerCase", "dsk", "", true},
    {"MixedCase", "DsK", "", true},
    {"WrongLetter", "DSX", "", false},
    {"BlankForLetter", "DS ", "", false},
    // The image ends two bytes into the mark.
    {"CutShort", "", std::string("\xFF\xFB" "VOLUME    \x01\x68\x09" "DS", 17), false},
    // The image ends right after the sectors per track: no mark at all.
    {"CutBeforeTheMark", "", std::string("\xFF\xFB" "VOLUME    \x01\x68\x09", 15), false},
};

void PrintTo(const MarkCase& c, std::ostream* os) { print_name(c, os); }

class VolumeMarkTest : public ::testing::TestWithParam<MarkCase> {};

// A rejected image ends the batch and destroys nothing: a sector image of its name
// keeps its contents, and the images listed after it are not converted.
TEST_P(VolumeMarkTest, ConvertsOrRejectsWithoutHarm) {
  const MarkCase& c = GetParam();
  ScratchDir dir;
  const std::string older = "an older sector image";
  std::string sectors = disk_marked(c.mark);
  write_file(dir / "DISK.DSK",
             c.track_image.empty() ? track_image_from_sectors(sectors, kFm) : c.track_image);
  write_file(dir / "DISK.V9", older);
  write_file(dir / "OTHER.DSK", track_image_from_sectors(small_disk(), kFm));

  ProgramResult result = retrack(dir, "*");

  if (c.passes) {
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_TRUE(same_image(sectors, read_file(dir / "DISK.V9")));
    EXPECT_TRUE(exists(dir / "OTHER.V9"));
  } else {
    EXPECT_EQ(result.exit_status, kExitStopped);
    EXPECT_EQ(after_start_lines(result.output),
              "Converting  DISK.DSK > DISK.V9\r\nDISK.DSK is not a PC99 disk.\r\n");
    EXPECT_EQ(read_file(dir / "DISK.V9"), older);
    EXPECT_FALSE(exists(dir / "OTHER.V9"));
  }
}

INSTANTIATE_TEST_SUITE_P(Marks, VolumeMarkTest, ::testing::ValuesIn(kMarkCases),
                         case_name<MarkCase>);

// --- Check bytes that look like marks ---------------------------------------------------

std::string check_bytes_name(const ::testing::TestParamInfo<std::array<std::uint8_t, 2>>& info) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (std::uint8_t b : info.param) name += std::string{kHex[b >> 4], kHex[b & 15]};
  return name;
}

class MarkLikeCheckBytesTest
    : public ::testing::TestWithParam<std::array<std::uint8_t, 2>> {};

// They do not match the fields either: every sector is kept as read, and named.
TEST_P(MarkLikeCheckBytesTest, AreNotTakenForMarks) {
  ScratchDir dir;
  std::string sectors = small_disk();
  const std::array<std::uint8_t, 2> check = GetParam();
  write_file(dir / "DISK.DSK",
             track_image_from_sectors(sectors, kFm, [&](RecordedSector& s, unsigned) {
               s.id_check = check;
               s.data_check = check;
             }));

  ProgramResult result = retrack(dir, "disk");

  EXPECT_EQ(result.exit_status, kExitDamage) << result.output;
  EXPECT_EQ(after_start_lines(result.output), "Converting  DISK.DSK > DISK.V9\r\n");
  EXPECT_TRUE(same_image(sectors, read_file(dir / "DISK.V9")));
}

INSTANTIATE_TEST_SUITE_P(CheckBytes, MarkLikeCheckBytesTest,
                         ::testing::Values(std::array<std::uint8_t, 2>{0xFE, 0xFE},
                                           std::array<std::uint8_t, 2>{0xFB, 0xFB},
                                           std::array<std::uint8_t, 2>{0xFB, 0xFE},
                                           std::array<std::uint8_t, 2>{0xF8, 0xFE}),
                         check_bytes_name);

// Deleted data fields hold sectors like any other.
TEST(ConvertTrackImageTest, DeletedDataMarkStartsADataField) {
  ScratchDir dir;
  std::string sectors = small_disk();
  write_file(dir / "DISK.DSK", track_image_from_sectors(sectors, kFm, [](RecordedSector& s,
                                                                         unsigned track) {
               s.deleted = track % 2 == 1 || s.sector == 3;
             }));

  ProgramResult result = retrack(dir, "disk");

  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_TRUE(same_image(sectors, read_file(dir / "DISK.V9")));
}

// --- Missing sectors, and no leak between images ---------------------------------------

// The second image lacks a sector that the first has: it is written as zeros, said so,
// every sector after it stays in its place, and the run ends with damage.
TEST(ConvertTrackImageTest, MissingSectorIsZerosAndNothingLeaksFromTheImageBefore) {
  ScratchDir dir;
  std::string first = small_disk(1);
  std::string second = small_disk(2);
  write_file(dir / "A.DSK", track_image_from_sectors(first, kFm));
  write_file(dir / "B.DSK",
             track_image_from_sectors(second, kFm, [](RecordedSector& s, unsigned track) {
               if (track == 12 && s.sector == 4) s.sector = 200;  // a number off the track
             }));

  ProgramResult result = retrack(dir, "*");

  EXPECT_EQ(result.exit_status, kExitDamage) << result.output;
  EXPECT_EQ(after_start_lines(result.output),
            "Converting  A.DSK > A.V9\r\n"
            "Converting  B.DSK > B.V9\r\n"
            "  No sector 4 on track 12: written as zeros\r\n");
  EXPECT_TRUE(same_image(first, read_file(dir / "A.V9")));
  second.replace((12 * 9 + 4) * kSector, kSector, std::string(kSector, '\0'));
  EXPECT_TRUE(same_image(second, read_file(dir / "B.V9")));
}

// --- Short images ------------------------------------------------------------------------

struct CutCase {
  const char* name;
  std::size_t image_length;  // the track image is cut to this
  bool reported;             // the volume information block is cut: a failure report
  std::size_t whole;         // else: bytes of the sector image converted from what is there
};

// The first data field of an FM track image, the volume information block: behind a
// 16-byte gap, 6 sync bytes, the ID mark, its field and check bytes, 11 gap bytes, 6 sync
// bytes and the data mark.
constexpr std::size_t kFirstDataField = 16 + 6 + 25;
// The last data field of an FM disk laid down in ascending order: track 39, sector 8.
constexpr std::size_t kLastDataField = 39 * kFmTrack + 16 + 8 * 334 + 6 + 25;
// Where sector s of track t of such a disk begins its data field.
constexpr std::size_t data_field(std::size_t t, std::size_t s) {
  return t * kFmTrack + 16 + s * 334 + 6 + 25;
}

void PrintTo(const CutCase& c, std::ostream* os) { print_name(c, os); }

class TruncatedImageTest : public ::testing::TestWithParam<CutCase> {};

// An image cut short is damage like any other: what it holds is converted, what it lacks
// is zeros, and the sector image has the disk's full size.
TEST_P(TruncatedImageTest, ConvertsWhatThereIsAndZerosTheRest) {
  const CutCase& c = GetParam();
  ScratchDir dir;
  std::string sectors = small_disk();
  write_file(dir / "DISK.DSK",
             track_image_from_sectors(sectors, kFm).substr(0, c.image_length));

  ProgramResult result = retrack(dir, "disk");

  if (c.reported) {
    EXPECT_EQ(result.exit_status, kExitFailure);
    // The progress line stays on the console, and the report follows it.
    const std::string lines =
        "Converting  DISK.DSK > DISK.V9\r\n\r\n" + report("Illegal function call");
    EXPECT_EQ(after_start_lines(result.output).substr(0, lines.size()), lines) << result.output;
    EXPECT_FALSE(exists(dir / "DISK.V9"));
    return;
  }
  EXPECT_EQ(result.exit_status, kExitDamage) << result.output;
  std::string expected = sectors.substr(0, c.whole);
  expected.resize(sectors.size(), '\0');
  EXPECT_TRUE(same_image(expected, read_file(dir / "DISK.V9")));
  // An image that ends between tracks says so in one line for the tracks it lacks; the
  // first sector lacking in a track it holds in part is named on the console in the
  // line it always had.
  if (c.whole % (9 * kSector) == 0) {
    const std::string cut = "retrack: DISK.DSK: the image ends at byte " +
                            std::to_string(c.image_length) + ", after track " +
                            std::to_string(c.whole / kSector / 9 - 1) + ": the " +
                            std::to_string(360 - c.whole / kSector) +
                            " sectors after it written as zeros\n";
    EXPECT_EQ(result.errors, cut);
    EXPECT_EQ(after_start_lines(result.output), "Converting  DISK.DSK > DISK.V9\r\n");
  } else if (c.whole % kSector == 0) {
    const std::string first = "  No sector " + std::to_string(c.whole / kSector % 9) +
                              " on track " + std::to_string(c.whole / kSector / 9) +
                              ": written as zeros\r\n";
    EXPECT_NE(result.output.find(first), std::string::npos) << result.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, TruncatedImageTest,
    ::testing::Values(
        // The volume information block ends inside the total, or just before the
        // sectors per track: values that are not there.
        CutCase{"InsideTheTotal", kFirstDataField + 11, true, 0},
        CutCase{"BeforeTheSectorsPerTrack", kFirstDataField + 12, true, 0},
        // Inside the fourth track, past sector 3's data field and its check bytes.
        CutCase{"InsideTheFourthTrack", data_field(3, 3) + 258, false, (3 * 9 + 4) * kSector},
        CutCase{"AtATrackEnd", 5 * kFmTrack, false, 5 * 9 * kSector},
        // The last field the conversion needs keeps what there is of it.
        CutCase{"InsideTheLastDataField", kLastDataField + 100, false, 359 * kSector + 100}),
    case_name<CutCase>);

// --- Geometry the arithmetic cannot take, and files that are wrong -----------------------

// The volume information block's total and sectors per track decide how many tracks
// are read, whatever the image holds: here always 40 tracks of 18 sectors.
struct GeometryCase {
  const char* name;
  unsigned total, per_track;  // bytes 10-11 and 12 of the volume information block
  std::string report;         // the report's message; empty: the run ends
  unsigned kept;              // sectors of the image converted from the track image
};

void PrintTo(const GeometryCase& c, std::ostream* os) { print_name(c, os); }

// The sector image recorded as 40 tracks of 18 sectors in ascending order, without
// looking at its volume information block.
std::string forty_tracks_of_18(const std::string& sectors) {
  TrackImageBuilder image({Density::mfm, CheckBytes::crc, {}});
  for (unsigned track = 0; track < 40; ++track) {
    std::vector<RecordedSector> recorded;
    for (unsigned s = 0; s < 18; ++s)
      recorded.push_back(recorded_sector(s, sectors.substr((track * 18 + s) * kSector, kSector),
                                         track));
    image.track(recorded);
  }
  return image.build();
}

class GeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryTest, ReadsTheWholeTracksTheVolumeBlockGives) {
  const GeometryCase& c = GetParam();
  ScratchDir dir;
  std::string sectors = disk_sectors(720, 18, 40, 1);
  sectors[10] = static_cast<char>(c.total >> 8);
  sectors[11] = static_cast<char>(c.total & 0xFF);
  sectors[12] = static_cast<char>(c.per_track);
  write_file(dir / "DISK.DSK", forty_tracks_of_18(sectors));

  ProgramResult result = retrack(dir, "disk");

  const std::string converting = "Converting  DISK.DSK > DISK.V9\r\n";
  if (!c.report.empty()) {
    // A failed conversion leaves no sector image.
    EXPECT_EQ(result.exit_status, kExitFailure);
    const std::string lines = converting + "\r\n" + report(c.report);
    EXPECT_EQ(after_start_lines(result.output).substr(0, lines.size()), lines) << result.output;
    EXPECT_FALSE(exists(dir / "DISK.V9"));
    return;
  }
  const unsigned tracks = c.total / c.per_track;
  const bool lacking = tracks * c.per_track > c.kept;
  EXPECT_EQ(result.exit_status, lacking ? kExitDamage : 0) << result.output;
  if (!lacking) {
    EXPECT_EQ(after_start_lines(result.output), converting);
  }
  ASSERT_TRUE(exists(dir / "DISK.V9"));
  std::string expected = sectors.substr(0, c.kept * kSector);
  expected.resize(std::size_t{tracks} * c.per_track * kSector, '\0');
  EXPECT_TRUE(same_image(expected, read_file(dir / "DISK.V9")));
}

INSTANTIATE_TEST_SUITE_P(
    VolumeBlocks, GeometryTest,
    ::testing::Values(
        // Dividing by zero fails as on the format's home system: 0 / 0 overflows, any
        // other total is a division by zero.
        GeometryCase{"NoSectorsPerTrackIsADivisionByZero", 360, 0, "Division by zero", 0},
        GeometryCase{"NoSectorsByNoSectorsPerTrackIsAnOverflow", 0, 0, "Overflow", 0},
        GeometryCase{"NoSectorsGiveAnEmptySectorImage", 0, 18, "", 0},
        // Unsigned: 0x8000 + 720 sectors need far more than the 40 tracks there are; the
        // tracks the image lacks are zeros.
        GeometryCase{"TotalOf32768AndMoreIsUnsigned", 0x8000 + 720, 18, "", 720},
        // 400 sectors at 18 a track: 22 whole tracks, 396 sectors, and the rest of the
        // image is not read.
        GeometryCase{"TotalNotAMultipleGivesTheWholeTracks", 400, 18, "", 396}),
    case_name<GeometryCase>);

// Converting only reads the track image: a write-protected one converts and stays.
TEST(ConvertTrackImageTest, WriteProtectedImageConverts) {
  ScratchDir dir;
  std::string sectors = small_disk();
  std::string image = track_image_from_sectors(sectors, kFm);
  write_file(dir / "DISK.DSK", image);
  std::filesystem::permissions(dir / "DISK.DSK", std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::group_read);

  ProgramResult result = retrack(dir, "disk");

  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_TRUE(same_image(sectors, read_file(dir / "DISK.V9")));
  EXPECT_EQ(read_file(dir / "DISK.DSK"), image);
}

// A sector image given as the track image would be its own output.
TEST(ConvertTrackImageTest, SectorImageExtensionIsAFileAlreadyOpen) {
  ScratchDir dir;
  std::string image = track_image_from_sectors(small_disk(), kFm);
  write_file(dir / "DISK.V9", image);

  ProgramResult result = retrack(dir, "disk.v9");

  EXPECT_EQ(result.exit_status, kExitFailure);
  EXPECT_NE(result.output.find(report("File already open")), std::string::npos) << result.output;
  EXPECT_EQ(read_file(dir / "DISK.V9"), image);
}

// A listed image that is gone by the time it is opened is not created.
// POSIX only (left out of the Windows build in tests/CMakeLists.txt): the listing comes
// from a shell script standing in for the interpreter.
TEST(ConvertTrackImageTest, ListedImageThatIsMissingIsFileNotFound) {
  ScratchDir dir;
  const std::string interpreter = dir / "lister";
  write_script(interpreter, "#!/bin/sh\nprintf 'GHOST.DSK\\r\\n' > '~~~~~~~~.~~~'\n");

  ProgramResult result =
      run_program({retrack_binary(), {"ghost"}, dir.path(), {{"COMSPEC", interpreter}}});

  EXPECT_EQ(result.exit_status, kExitFailure);
  EXPECT_NE(result.output.find("Converting  GHOST.DSK > GHOST.V9\r\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find(report("File not found")), std::string::npos) << result.output;
  EXPECT_FALSE(exists(dir / "GHOST.DSK"));
  EXPECT_FALSE(exists(dir / "GHOST.V9"));
}

// An old output found under another case is the output all the same: a read-only one
// is refused and kept, whatever the case of its name.
class ReadOnlyOutputTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadOnlyOutputTest, IsRefusedAndKeptUnderAnyCase) {
  ScratchDir dir;
  write_file(dir / "DISK.DSK", track_image_from_sectors(small_disk(), kFm));
  const std::string old_output = GetParam();
  write_file(dir / old_output, "old output");
  std::filesystem::permissions(dir / old_output, std::filesystem::perms::owner_read);

  ProgramResult result = retrack(dir, "disk");

  EXPECT_EQ(result.exit_status, 1) << result.output << result.errors;
  EXPECT_NE(result.errors.find("is read-only"), std::string::npos) << result.errors;
  EXPECT_EQ(read_file(dir / old_output), "old output");
}

INSTANTIATE_TEST_SUITE_P(Names, ReadOnlyOutputTest,
                         ::testing::Values("DISK.V9", "disk.v9", "Disk.V9"),
                         [](const auto& param_info) {
                           std::string name = param_info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
}  // namespace ti::testing
