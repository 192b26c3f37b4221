// SPDX-License-Identifier: MIT
// Both programs on HFE images: images the fixture builds converted and unpacked, every
// geometry written with --to=hfe and --to=pc99 and read back to itself, the layout of
// the HFE images other TI tools write, damage named, refused versions, and the outputs
// that would replace their own input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cells/track_encoder.h"
#include "disk/track_reader.h"
#include "formats/hfe_track_source.h"
#include "tests/fixtures/hfe_disk_sectors.h"
#include "tests/fixtures/hfe_image_builder.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/same_image.h"
#include "tests/fixtures/sample_disk.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/memory_sources.h"

namespace ti::testing {
namespace {

constexpr std::size_t kSector = 256;
constexpr int kExitStopped = 2;
constexpr int kExitDamage = 4;
constexpr int kExitUsage = 64;

ProgramResult run(const std::string& program, const ScratchDir& dir,
                  std::vector<std::string> args) {
  return run_program({program, std::move(args), dir.path(), {}});
}

struct Geometry {
  const char* name;
  HfeDisk disk;
};

const Geometry kGeometries[] = {
    {"Sssd", {40, 1, 9}},  {"Dssd", {40, 2, 9}},  {"Ssdd", {40, 1, 18}},
    {"Dsdd", {40, 2, 18}}, {"Sssd80", {80, 1, 9}}, {"Dsdd80", {80, 2, 18}},
};

class HfeGeometryTest : public ::testing::TestWithParam<Geometry> {};

// An HFE image of either version, built by the fixture, converted by retrack and unpacked
// by unspool, as a PC99 image of the disk would be.
TEST_P(HfeGeometryTest, HfeOfEitherVersionConvertsToItsSectorImage) {
  const HfeDisk& disk = GetParam().disk;
  const std::string sectors = hfe_disk_sectors(disk);
  for (unsigned version : {1u, 3u}) {
    ScratchDir dir;
    write_file(dir / "DISK.HFE", build_hfe(sectors, disk, {.version = version}));
    ProgramResult result = run(retrack_binary(), dir, {"disk.hfe"});
    EXPECT_EQ(result.exit_status, 0) << "version " << version << "\n" << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(same_image(sectors, read_file(dir / "DISK.V9"))) << "version " << version;
  }
}

// A sector image written as HFE and as PC99, each read back by retrack: the sectors it
// was made from.
TEST_P(HfeGeometryTest, SectorImageWrittenAsHfeAndPc99ReadsBackToItself) {
  const HfeDisk& disk = GetParam().disk;
  const std::string sectors = hfe_disk_sectors(disk);
  struct Way {
    const char* option;
    const char* output;
  };
  for (Way way : {Way{"--to=hfe", "SRC.HFE"}, Way{"--to=pc99", "SRC.DTK"}}) {
    ScratchDir dir;
    // A sector image under the default extension: any kind of image may match it.
    write_file(dir / "SRC.DSK", sectors);
    ProgramResult written = run(retrack_binary(), dir, {way.option, "src"});
    ASSERT_EQ(written.exit_status, 0) << way.option << "\n" << written.errors;
    EXPECT_NE(written.output.find("Converting  SRC.DSK > " + std::string(way.output)),
              std::string::npos)
        << written.output;
    if (std::string(way.output) == "SRC.DTK") {
      // A PC99 track image: every track of the fixed length of its recording.
      const std::size_t track = disk.sectors_per_track > 9 ? 6872 : 3253;
      EXPECT_EQ(read_file(dir / way.output).size(), std::size_t{disk.tracks_per_side} * disk.sides * track);
    }
    ProgramResult read = run(retrack_binary(), dir, {way.output});
    ASSERT_EQ(read.exit_status, 0) << way.option << "\n" << read.errors;
    EXPECT_TRUE(same_image(sectors, read_file(dir / "SRC.V9"))) << way.option;
    // Written from a track image, the same again.
    ProgramResult again = run(retrack_binary(), dir, {way.option, "src.v9"});
    ASSERT_EQ(again.exit_status, 0) << again.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(Geometries, HfeGeometryTest, ::testing::ValuesIn(kGeometries),
                         [](const auto& row) { return std::string(row.param.name); });

// The layout of the HFE images another TI tool writes, as their files show it: the
// header, the track list, and where the first ID and data marks of a track lie.
struct Layout {
  const char* name;
  HfeDisk disk;
  unsigned char encoding;
  unsigned track_length;      // both sides together
  std::size_t first_id;       // the cell of the first ID mark byte
  std::size_t first_data;     // of the first data mark byte
  std::size_t sector_cells;   // from one ID mark to the next
  // The first bytes of cylinder 0's side 0 in the file: FM's index mark (cells F7 7A,
  // each FM cell two HFE bits, 1 as 01, least significant first), MFM's gap byte 4E.
  const char* first_bytes;
};

const Layout kLayouts[] = {
    {"Fm", {40, 1, 9}, 2, 0x61B0, 368, 752, 5344, "\xAA\xA8\xA8\x22"},
    {"Mfm", {40, 2, 18}, 0, 0x61C0, 752, 1456, 5472, "\x49\x2A"},
    {"Fm80", {80, 2, 9}, 2, 0x61B0, 368, 752, 5344, "\xAA\xA8\xA8\x22"},
};

class HfeLayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(HfeLayoutTest, IsThatOfTheOtherTiTools) {
  const Layout& row = GetParam();
  ScratchDir dir;
  write_file(dir / "DISK.DSK", hfe_disk_sectors(row.disk));
  ASSERT_EQ(run(retrack_binary(), dir, {"--to=hfe", "disk"}).exit_status, 0);
  const std::string image = read_file(dir / "DISK.HFE");
  ASSERT_GT(image.size(), 1024u);
  std::string header = "HXCPICFE";
  header += '\0';
  header += static_cast<char>(row.disk.tracks_per_side);
  header += static_cast<char>(row.disk.sides);
  header += static_cast<char>(row.encoding);
  header += std::string("\xFA\x00\x00\x00\x07\x01\x01\x00", 8);
  header += std::string(512 - header.size(), '\xFF');
  EXPECT_EQ(hex_dump(image.substr(0, 512)), hex_dump(header));
  std::string list;
  for (unsigned c = 0; c < row.disk.tracks_per_side; ++c) {
    const unsigned block = 2 + 49 * c;
    list += static_cast<char>(block & 0xFF);
    list += static_cast<char>(block >> 8);
    list += static_cast<char>(row.track_length & 0xFF);
    list += static_cast<char>(row.track_length >> 8);
  }
  list += std::string(512 - list.size(), '\xFF');
  EXPECT_EQ(hex_dump(image.substr(512, 512)), hex_dump(list));
  EXPECT_EQ(image.size(), 1024u + row.disk.tracks_per_side * 49u * 512u);
  const std::string first(row.first_bytes);
  EXPECT_EQ(hex_dump(image.substr(1024, first.size())), hex_dump(first));

  BytesTrackSource file(image);
  HfeTrackSource hfe;
  Bytes refusal;
  ASSERT_TRUE(hfe.open(file, refusal));
  char byte = 0;
  for (unsigned side = 0; side < row.disk.sides; ++side) {
    // Reading the track's first byte decodes it.
    hfe.read_at(std::uint64_t{side} * row.disk.tracks_per_side * hfe.track_length(), &byte, 1);
    const auto& fields = hfe.fields();
    ASSERT_EQ(fields.size(), 2u * row.disk.sectors_per_track);
    EXPECT_EQ(fields[0].cell, row.first_id) << "side " << side;
    EXPECT_EQ(fields[1].cell, row.first_data) << "side " << side;
    EXPECT_EQ(fields[2].cell - fields[0].cell, row.sector_cells) << "side " << side;
  }
}

INSTANTIATE_TEST_SUITE_P(Hfe, HfeLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& row) { return std::string(row.param.name); });

// The order of the sectors on a track, as the TI controller formats it and the HFE
// images of real disks show it: FM interleaved by 7 of 9, each cylinder starting 6
// places on (side 0) or 3 (side 1); MFM by 11 of 18 on every track. Read from the ID
// fields of the PC99 image --to=pc99 writes, where each sector takes a fixed stretch.
struct Order {
  const char* name;
  HfeDisk disk;
  unsigned cylinder;
  unsigned side;
  std::vector<unsigned> sectors;
};

const Order kOrders[] = {
    {"FmCylinder0", {40, 2, 9}, 0, 0, {0, 7, 5, 3, 1, 8, 6, 4, 2}},
    {"FmCylinder1", {40, 2, 9}, 1, 0, {6, 4, 2, 0, 7, 5, 3, 1, 8}},
    {"FmCylinder2", {40, 2, 9}, 2, 0, {3, 1, 8, 6, 4, 2, 0, 7, 5}},
    {"FmCylinder1Side1", {40, 2, 9}, 1, 1, {3, 1, 8, 6, 4, 2, 0, 7, 5}},
    {"FmCylinder2Side1", {40, 2, 9}, 2, 1, {6, 4, 2, 0, 7, 5, 3, 1, 8}},
    {"MfmCylinder0", {40, 2, 18}, 0, 0, {0, 11, 4, 15, 8, 1, 12, 5, 16, 9, 2, 13, 6, 17, 10, 3, 14, 7}},
    {"MfmCylinder2Side1", {40, 2, 18}, 2, 1, {0, 11, 4, 15, 8, 1, 12, 5, 16, 9, 2, 13, 6, 17, 10, 3, 14, 7}},
};

class SectorOrderTest : public ::testing::TestWithParam<Order> {};

TEST_P(SectorOrderTest, IsTheTiControllers) {
  const Order& row = GetParam();
  ScratchDir dir;
  write_file(dir / "DISK.DSK", hfe_disk_sectors(row.disk));
  ASSERT_EQ(run(retrack_binary(), dir, {"--to=pc99", "disk"}).exit_status, 0);
  const std::string image = read_file(dir / "DISK.DTK");
  const bool fm = row.disk.sectors_per_track == 9;
  // FM: the index mark and 16 gap bytes, then sectors of 334 bytes, the ID mark 6 in;
  // MFM: 32 gap bytes, then sectors of 342 bytes, the ID mark 15 in.
  const std::size_t track_length = fm ? 3253 : 6872;
  const std::size_t first = fm ? 17 : 32, stretch = fm ? 334 : 342, mark = fm ? 6 : 15;
  const std::size_t track = (std::size_t{row.side} * row.disk.tracks_per_side + row.cylinder) * track_length;
  std::vector<unsigned> found;
  for (std::size_t k = 0; k < row.sectors.size(); ++k) {
    const std::string id = image.substr(track + first + k * stretch + mark, 5);
    ASSERT_EQ(static_cast<unsigned char>(id[0]), 0xFEu) << "place " << k;
    EXPECT_EQ(static_cast<unsigned>(id[1]), row.cylinder);
    EXPECT_EQ(static_cast<unsigned>(id[2]), row.side);
    found.push_back(static_cast<unsigned char>(id[3]));
  }
  EXPECT_EQ(found, row.sectors);
}

INSTANTIATE_TEST_SUITE_P(Tracks, SectorOrderTest, ::testing::ValuesIn(kOrders),
                         [](const auto& row) { return std::string(row.param.name); });

// A volume block whose tracks a side and sides are blank (as older disk managers left
// them): the total tells, at most 40 tracks on one side, more on two sides of 40 (or
// of half the tracks, past 80), as the HFE header and the PC99 image's length show.
struct Blank {
  const char* name;
  unsigned total;
  unsigned per_track;
  unsigned tracks_per_side;
  unsigned sides;
};

const Blank kBlanks[] = {
    {"TwentyTracks", 180, 9, 20, 1},
    {"FortyTracks", 360, 9, 40, 1},
    {"FortyOneTracks", 369, 9, 40, 2},
    {"EightyTracksMfm", 1440, 18, 40, 2},
    {"HundredSixtyTracks", 1440, 9, 80, 2},
};

class BlankGeometryTest : public ::testing::TestWithParam<Blank> {};

TEST_P(BlankGeometryTest, IsTakenFromTheTotal) {
  const Blank& row = GetParam();
  SectorImageBuilder builder(static_cast<std::uint16_t>(row.total), static_cast<std::uint8_t>(row.per_track));
  builder.tracks_per_side(0).sides(0);
  ScratchDir dir;
  write_file(dir / "DISK.DSK", builder.build());
  ASSERT_EQ(run(retrack_binary(), dir, {"--to=hfe", "disk"}).exit_status, 0);
  ASSERT_EQ(run(retrack_binary(), dir, {"--to=pc99", "disk"}).exit_status, 0);
  const std::string hfe = read_file(dir / "DISK.HFE");
  ASSERT_GT(hfe.size(), 11u);
  EXPECT_EQ(static_cast<unsigned char>(hfe[9]), row.tracks_per_side);
  EXPECT_EQ(static_cast<unsigned char>(hfe[10]), row.sides);
  const std::size_t track = row.per_track > 9 ? 6872 : 3253;
  EXPECT_EQ(read_file(dir / "DISK.DTK").size(), std::size_t{row.tracks_per_side} * row.sides * track);
}

INSTANTIATE_TEST_SUITE_P(Totals, BlankGeometryTest, ::testing::ValuesIn(kBlanks),
                         [](const auto& row) { return std::string(row.param.name); });

// One flipped cell in a data field: that sector named, the rest of the disk whole.
TEST(HfeDamageTest, AFlippedCellCostsTheSectorItLiesIn) {
  const HfeDisk disk{40, 1, 9};
  const std::string sectors = hfe_disk_sectors(disk);
  // The fourth sector on cylinder 1's track (0 7 5 3 1 ..., the track starting at its
  // 6th place: sector 3), a cell in the middle of its data field.
  std::vector<unsigned> order(9);
  ti_sector_order({Encoding::fm, 1, 0, 9}, order.data());
  const std::size_t data_mark = 752 + 3 * 5344;
  ScratchDir dir;
  write_file(dir / "DISK.HFE",
             build_hfe(sectors, disk, {.flips = {{1, 0, data_mark + 16 * 120 + 7}}}));
  for (const std::string& program : {retrack_binary(), unspool_binary()}) {
    ProgramResult result = run(program, dir, {"disk.hfe"});
    EXPECT_EQ(result.exit_status, kExitDamage) << result.output << result.errors;
    EXPECT_NE(result.errors.find("DISK.HFE: sector " + std::to_string(order[3]) +
                                 " on track 1: bad check bytes in its data field, kept as read"),
              std::string::npos)
        << result.errors;
  }
  std::string want = sectors;
  std::string got = read_file(dir / "DISK.V9");
  const std::size_t at = (9 + order[3]) * kSector;
  EXPECT_NE(got.substr(at, kSector), want.substr(at, kSector));
  got.replace(at, kSector, want.substr(at, kSector));
  EXPECT_TRUE(same_image(want, got));
}

// unspool reads an HFE image directly into the files of the disk it holds.
TEST(HfeUnspoolTest, UnpacksTheSameFilesAsFromTheSectorImage) {
  const std::string sectors = sample_sectors();
  ScratchDir dir;
  write_file(dir / "SAMPLE.V9", sectors);
  write_file(dir / "COPY.HFE", build_hfe(sectors, {40, 2, 9}, {.version = 3}));
  ASSERT_EQ(run(unspool_binary(), dir, {"sample"}).exit_status, 0);
  ProgramResult result = run(unspool_binary(), dir, {"copy.hfe"});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  const std::vector<std::string> files = list_dir(dir / "SAMPLE");
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(list_dir(dir / "COPY"), files);
  for (const std::string& name : files)
    EXPECT_EQ(read_file(dir / ("COPY/" + name)), read_file(dir / ("SAMPLE/" + name))) << name;
  ProgramResult listed = run(unspool_binary(), dir, {"-l", "copy.hfe"});
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_NE(listed.output.find("Catalogue of COPY.HFE"), std::string::npos);
}

// A version the tools do not read is an image of the wrong kind: it stops the batch, or
// is passed over with -k.
TEST(HfeRefusalTest, VersionTwoStopsTheBatchOrIsPassedOver) {
  const HfeDisk disk{40, 1, 9};
  const std::string sectors = hfe_disk_sectors(disk);
  ScratchDir dir;
  write_file(dir / "A.HFE", build_hfe(sectors, disk, {.version = 2}));
  write_file(dir / "B.HFE", build_hfe(sectors, disk));
  ProgramResult stopped = run(retrack_binary(), dir, {"a.hfe", "b.hfe"});
  EXPECT_EQ(stopped.exit_status, kExitStopped);
  EXPECT_NE(stopped.output.find("A.HFE is not a PC99 disk."), std::string::npos);
  EXPECT_NE(stopped.errors.find("retrack: A.HFE: is an HFE image of version 2, which is not read"),
            std::string::npos)
      << stopped.errors;
  EXPECT_FALSE(exists(dir / "B.V9"));
  ProgramResult passed = run(retrack_binary(), dir, {"-k", "a.hfe", "b.hfe"});
  EXPECT_EQ(passed.exit_status, kExitStopped);
  EXPECT_TRUE(same_image(sectors, read_file(dir / "B.V9")));
  ProgramResult unspooled = run(unspool_binary(), dir, {"a.hfe"});
  EXPECT_EQ(unspooled.exit_status, kExitStopped);
  EXPECT_NE(unspooled.errors.find("unspool: A.HFE: is an HFE image of version 2, which is not read"),
            std::string::npos)
      << unspooled.errors;
}

TEST(HfeOutputTest, AnOutputThatWouldReplaceItsInputIsRefused) {
  const HfeDisk disk{40, 1, 9};
  const std::string image = build_hfe(hfe_disk_sectors(disk), disk);
  ScratchDir dir;
  write_file(dir / "GAMES.HFE", image);
  ProgramResult result = run(retrack_binary(), dir, {"--to=hfe", "games.hfe"});
  EXPECT_EQ(result.exit_status, kExitDamage);
  EXPECT_NE(result.errors.find("retrack: GAMES.HFE: not converted: GAMES.HFE would replace the image itself"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(read_file(dir / "GAMES.HFE"), image);
}

// Tracks longer than an HFE track list's length can say (its 16 bits hold both sides
// together: 50 sectors a track are too many, though one side alone would fit): refused,
// nothing written, where a PC99 image takes tracks of any length.
TEST(HfeOutputTest, TracksTooLongForHfeAreRefused) {
  for (unsigned per_track : {100u, 50u}) {
    ScratchDir dir;
    write_file(dir / "BIG.DSK", SectorImageBuilder(static_cast<std::uint16_t>(2 * per_track),
                                                   static_cast<std::uint8_t>(per_track)).build());
    ProgramResult result = run(retrack_binary(), dir, {"--to=hfe", "big"});
    EXPECT_EQ(result.exit_status, kExitDamage);
    EXPECT_NE(result.errors.find("retrack: BIG.DSK: not converted: " + std::to_string(per_track) +
                                 " sectors a track do not fit in the tracks of an HFE image"),
              std::string::npos)
        << result.errors;
    EXPECT_FALSE(exists(dir / "BIG.HFE"));
    EXPECT_EQ(run(retrack_binary(), dir, {"--to=pc99", "big"}).exit_status, 0);
    EXPECT_TRUE(exists(dir / "BIG.DTK"));
  }
}

// A sector image that has lost its end: written whole, its missing sectors as zeros, and
// said to be cut short with the status of damage, as unspool says it.
TEST(HfeOutputTest, ACutSectorImageIsWrittenWholeAndSaidToBeCut) {
  const HfeDisk disk{40, 1, 9};
  const std::string sectors = hfe_disk_sectors(disk);
  const std::size_t kept = 200 * kSector + 17;
  for (const char* option : {"--to=hfe", "--to=pc99"}) {
    ScratchDir dir;
    write_file(dir / "CUT.DSK", sectors.substr(0, kept));
    ProgramResult written = run(retrack_binary(), dir, {option, "cut"});
    EXPECT_EQ(written.exit_status, kExitDamage) << option << "\n" << written.errors;
    EXPECT_NE(written.errors.find("retrack: CUT.DSK: the image is cut short: " + std::to_string(kept) +
                                  " bytes, where its volume information block gives 360 sectors "
                                  "(92160 bytes)"),
              std::string::npos)
        << option << "\n" << written.errors;
    const std::string output = std::string(option) == "--to=hfe" ? "CUT.HFE" : "CUT.DTK";
    ASSERT_EQ(run(retrack_binary(), dir, {output}).exit_status, 0) << option;
    std::string expected = sectors.substr(0, kept);
    expected.resize(sectors.size(), '\0');
    EXPECT_TRUE(same_image(expected, read_file(dir / "CUT.V9"))) << option;
  }
}

TEST(HfeOutputTest, AnUnknownKindOfOutputIsRefusedBeforeAnything) {
  ScratchDir dir;
  ProgramResult result = run(retrack_binary(), dir, {"--to=imd", "games"});
  EXPECT_EQ(result.exit_status, kExitUsage);
  EXPECT_NE(result.errors.find("--to=imd: unknown kind of output (known: --to=v9, --to=hfe, --to=pc99)"),
            std::string::npos)
      << result.errors;
}

}  // namespace
}  // namespace ti::testing
