// SPDX-License-Identifier: MIT
// UNSPOOL's own options end to end, with the built program: the catalogue (-l, --list,
// --list=tsv) of a disk with a file of each type, protected and not, and of damaged
// disks; files with the TIFILES header (-t, --tifiles) and plain files (--plain); and
// the options that cannot be met together.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "host/native_host.h"
#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"

namespace ti::testing {
namespace {

constexpr std::size_t kSector = 256;

ProgramResult run_unspool(const ScratchDir& dir, const std::vector<std::string>& args) {
  return run_program({unspool_binary(), args, dir.path()});
}

const std::string kEighty(80, 'E');
// The head row of the catalogue for scripts.
const std::string kTsvHeads =
    "image\tvolume\tname\thost name\ttype\tprotected\tsectors\trecords\tbytes\tcreated\t"
    "updated\n";
// The end of a line of a plain text file: the host's own.
const std::string kLineEnd = native_host().text_line_end();

// Times of a descriptor record: 19:42:40 on 28 February 2022, and 08:05:02 on 31 December
// 1999 (a two-digit year of 80 or more is of the 1900s).
const std::string kCreated("\x9D\x54\x2C\x5C", 4);
const std::string kUpdated("\x40\xA1\xC7\x9F", 4);

// One file of each type; two of them protected, one with times.
struct TypesDisk {
  std::string image;
  std::vector<SectorImageBuilder::AddedFile> added;
};

TypesDisk types_disk() {
  SectorImageBuilder disk(360, 9);
  disk.volume_name("TYPES").mark_in_use(0, 2);
  TypesDisk out;
  auto add = [&](const FileDescriptor& d, const std::string& data) {
    SectorImageBuilder::AddedFile added = disk.add_file(d, data);
    disk.mark_in_use(added.descriptor_sector, 1);
    unsigned done = 0;
    for (const ChainRun& run : added.chain) {
      disk.mark_in_use(run.start_sector, run.highest_file_sector + 1 - done);
      done = run.highest_file_sector + 1;
    }
    out.added.push_back(added);
  };
  add({.name = "LOAD", .status_flags = file_flags::program | file_flags::protect,
       .end_of_file_offset = 0x30},
      pattern_data(kSector + 0x30, 1));
  RecordData fix = fixed_record_data({"ONE", "TWO", "THREE", "FOUR"}, 80);
  FileDescriptor cards = record_file("CARDS", file_flags::display_fixed, 80, fix);
  cards.created = kCreated;
  cards.updated = kUpdated;
  add(cards, fix.data);
  RecordData text = variable_record_data({"", "A", kEighty});
  add(record_file("READ.ME", file_flags::display_variable, 80, text), text.data);
  RecordData ints = fixed_record_data({"\x01\x02", "\x03\x04"}, 128);
  add(record_file("SCORES", file_flags::internal_fixed, 128, ints), ints.data);
  RecordData data = variable_record_data({"\x01\x02\x03", std::string(254, 'x')});
  add(record_file("SAVEGAME/1", file_flags::internal_variable | file_flags::protect, 254, data),
      data.data);
  out.image = disk.build();
  return out;
}

TEST(CatalogueTest, ListsEachFileInAlignedColumnsAndWritesNothing) {
  ScratchDir dir;
  write_file(dir / "TYPES.V9", types_disk().image);
  std::vector<std::string> before = walk_tree(dir.path());

  for (const char* option : {"-l", "--list"}) {
    ProgramResult result = run_unspool(dir, {option, "types"});
    EXPECT_EQ(result.exit_status, 0) << option;
    EXPECT_EQ(result.errors, "") << option;
    EXPECT_EQ(result.output,
              kUnspoolStart +
                  "Catalogue of TYPES.V9\r\n"
                  "Volume TYPES: 1 side, single density, 40 tracks, 9 sectors a track\r\n"
                  "Sectors: 360 in all, 345 free\r\n"
                  "Name        Host name    Type         P  Sectors  Records    Bytes  "
                  "Created     Updated\r\n"
                  "LOAD        LOAD         PROGRAM      P        2        0      304\r\n"
                  "CARDS       CARDS        DIS/FIX 80            2        4      320  "
                  "2022-02-28  1999-12-31\r\n"
                  "READ.ME     READ\xAEME      DIS/VAR 80            1        3       "
                  + std::to_string(81 + 3 * kLineEnd.size()) + "\r\n"
                  "SCORES      SCORES       INT/FIX 128           1        2      256\r\n"
                  "SAVEGAME/1  SAVEGAME.\xAF" "1  INT/VAR 254  P        2        2      259\r\n"
                  "\r\n")
        << option;
    EXPECT_EQ(walk_tree(dir.path()), before) << option << ": nothing written, nothing left";
  }
}

TEST(CatalogueTest, TabSeparatedRowsForScripts) {
  ScratchDir dir;
  write_file(dir / "TYPES.V9", types_disk().image);

  ProgramResult result = run_unspool(dir, {"--list=tsv", "types"});

  EXPECT_EQ(result.exit_status, 0);
  // The banner goes to the error stream, as every line but the table's.
  EXPECT_EQ(result.errors, "\nUNSPOOL v1.00\n\n");
  EXPECT_EQ(result.output,
            kTsvHeads +
                "TYPES.V9\tTYPES\tLOAD\tLOAD\tPROGRAM\tP\t2\t0\t304\t\t\n"
                "TYPES.V9\tTYPES\tCARDS\tCARDS\tDIS/FIX 80\t\t2\t4\t320\t"
                "2022-02-28T19:42:40\t1999-12-31T08:05:02\n"
                "TYPES.V9\tTYPES\tREAD.ME\tREAD\xAEME\tDIS/VAR 80\t\t1\t3\t" +
                std::to_string(81 + 3 * kLineEnd.size()) + "\t\t\n"
                "TYPES.V9\tTYPES\tSCORES\tSCORES\tINT/FIX 128\t\t1\t2\t256\t\t\n"
                "TYPES.V9\tTYPES\tSAVEGAME/1\tSAVEGAME.\xAF" "1\tINT/VAR 254\tP\t2\t2\t259\t\t\n");
}

// A descriptor may hold one of its times and not the other: the aligned form shows the
// one it holds in its own column.
TEST(CatalogueTest, ShowsATimeWhereTheOtherIsNone) {
  ScratchDir dir;
  SectorImageBuilder disk;
  disk.add_file({.name = "UPDATED", .updated = kUpdated}, "data");
  disk.add_file({.name = "CREATED", .created = kCreated}, "data");
  write_file(dir / "DATES.V9", disk.build());

  ProgramResult result = run_unspool(dir, {"-l", "dates"});

  EXPECT_EQ(result.exit_status, 0);
  std::size_t at = result.output.find("Updated\r\n");
  ASSERT_NE(at, std::string::npos) << result.output;
  EXPECT_EQ(result.output.substr(at + 9),
            "UPDATED     UPDATED      DIS/FIX 0             1        0        0              "
            "1999-12-31\r\n"
            "CREATED     CREATED      DIS/FIX 0             1        0        0  2022-02-28\r\n"
            "\r\n");
}

// Several images, one table: the heads come once, each row names its image.
TEST(CatalogueTest, TabSeparatedRowsOfSeveralImagesHaveOneRowOfHeads) {
  ScratchDir dir;
  SectorImageBuilder one;
  one.add_file({.name = "FIRST"}, "data");
  SectorImageBuilder two;
  two.add_file({.name = "SECOND"}, "data");
  write_file(dir / "A.V9", one.build());
  write_file(dir / "B.V9", two.build());

  ProgramResult result = run_unspool(dir, {"--list=tsv", "a", "b"});

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, kTsvHeads +
                               "A.V9\tTESTDISK\tFIRST\tFIRST\tDIS/FIX 0\t\t1\t0\t0\t\t\n"
                               "B.V9\tTESTDISK\tSECOND\tSECOND\tDIS/FIX 0\t\t1\t0\t0\t\t\n");
}

// Records of 255 bytes, each filling its sector with its length byte 0xFF at offset 0:
// the catalogue counts each, and the bytes that --plain writes of them.
TEST(CatalogueTest, CountsRecordsThatFillTheirSectors) {
  ScratchDir dir;
  SectorImageBuilder disk;
  RecordData full = variable_record_data(
      {std::string(255, 'a'), std::string(255, 'b'), std::string(255, 'c')});
  disk.add_file(record_file("V255", file_flags::display_variable, 255, full), full.data);
  write_file(dir / "FULL.V9", disk.build());

  ProgramResult result = run_unspool(dir, {"--list=tsv", "full"});

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, kTsvHeads + "FULL.V9\tTESTDISK\tV255\tV255\tDIS/VAR 255\t\t3\t3\t" +
                               std::to_string(3 * (255 + kLineEnd.size())) + "\t\t\n");
}

// A chain whose last run ends on the image's last sector: the image holds the whole
// file, and the catalogue says so in both forms (no damage, status 0), the file's data
// all counted. Every image here is as long as its volume information block says.
struct LastSectorCase {
  const char* name;
  FileDescriptor file;
  std::string data;
  unsigned runs;
  std::string aligned_row;  // after the heads
  std::string tsv_row;      // after the heads
};

void PrintTo(const LastSectorCase& c, std::ostream* os) { *os << c.name; }

RecordData last_sector_text() { return variable_record_data({"FIRST", "LAST"}); }

const LastSectorCase kLastSector[] = {
    // The record in sector 2, a free sector, the data in sector 4 of five.
    {"ProgramInOneRun", {.name = "LOAD", .status_flags = file_flags::program,
                         .end_of_file_offset = 0x10},
     pattern_data(0x10, 1), 1,
     "LOAD        LOAD         PROGRAM               1        0       16\r\n",
     "LAST.V9\tTESTDISK\tLOAD\tLOAD\tPROGRAM\t\t1\t0\t16\t\t\n"},
    // Two runs, each after a free sector: sectors 4 and 6 of seven.
    {"ProgramInTwoRuns", {.name = "LOAD", .status_flags = file_flags::program,
                          .end_of_file_offset = 0x10},
     pattern_data(kSector + 0x10, 1), 2,
     "LOAD        LOAD         PROGRAM               2        0      272\r\n",
     "LAST.V9\tTESTDISK\tLOAD\tLOAD\tPROGRAM\t\t2\t0\t272\t\t\n"},
    {"Records", record_file("TEXT", file_flags::display_variable, 80, last_sector_text()),
     last_sector_text().data, 1,
     "TEXT        TEXT         DIS/VAR 80            1        2       " +
         std::to_string(9 + 2 * kLineEnd.size()) + "\r\n",
     "LAST.V9\tTESTDISK\tTEXT\tTEXT\tDIS/VAR 80\t\t1\t2\t" +
         std::to_string(9 + 2 * kLineEnd.size()) + "\t\t\n"},
};

class ChainToTheLastSectorTest : public ::testing::TestWithParam<LastSectorCase> {};

TEST_P(ChainToTheLastSectorTest, IsWithinTheImage) {
  const LastSectorCase& c = GetParam();
  // The image ends where the file's last sector does.
  unsigned sectors = 2 + 1 + 2 * std::max<unsigned>(c.runs, 1);
  SectorImageBuilder disk(static_cast<std::uint16_t>(sectors));
  disk.add_file(c.file, c.data, c.runs);
  ASSERT_EQ(disk.next_free_sector(), sectors) << "the file's last sector is the image's";
  std::string image = disk.build();
  ASSERT_EQ(image.size(), sectors * kSector);
  ScratchDir dir;
  write_file(dir / "LAST.V9", image);

  ProgramResult aligned = run_unspool(dir, {"-l", "last"});
  EXPECT_EQ(aligned.exit_status, 0);
  EXPECT_EQ(aligned.errors, "");
  std::size_t at = aligned.output.find("Updated\r\n");
  ASSERT_NE(at, std::string::npos) << aligned.output;
  EXPECT_EQ(aligned.output.substr(at + 9), c.aligned_row + "\r\n");

  ProgramResult tsv = run_unspool(dir, {"--list=tsv", "last"});
  EXPECT_EQ(tsv.exit_status, 0);
  EXPECT_EQ(tsv.errors, "\nUNSPOOL v1.00\n\n");
  EXPECT_EQ(tsv.output, kTsvHeads + c.tsv_row);
}

INSTANTIATE_TEST_SUITE_P(Files, ChainToTheLastSectorTest, ::testing::ValuesIn(kLastSector),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// A name from the disk may hold any byte: a tab, a CR or a LF in a TI name, and so in
// the host name made of it, or in the volume name, becomes "?" in its field, so that
// every row keeps its eleven fields on one line.
struct SplittingNameCase {
  const char* name;
  std::string volume, ti_name;
  std::string row;  // after the image's name
};

void PrintTo(const SplittingNameCase& c, std::ostream* os) { *os << c.name; }

const SplittingNameCase kSplittingNames[] = {
    {"Tab", "TESTDISK", "A\tB", "TESTDISK\tA?B\tA?B\t"},
    {"CarriageReturn", "TESTDISK", "C\rD", "TESTDISK\tC?D\tC?D\t"},
    {"LineFeed", "TESTDISK", "E\nF", "TESTDISK\tE?F\tE?F\t"},
    {"AllThreeAtTheEnds", "TESTDISK", "\tG\r\n", "TESTDISK\t?G??\t?G??\t"},
    {"InTheVolumeName", "V\tO\rL\n", "NAME", "V?O?L?\tNAME\tNAME\t"},
};

class SplittingNameTest : public ::testing::TestWithParam<SplittingNameCase> {};

TEST_P(SplittingNameTest, StaysInsideItsField) {
  const SplittingNameCase& c = GetParam();
  SectorImageBuilder disk;
  disk.volume_name(c.volume).add_file({.name = c.ti_name}, "data");
  ScratchDir dir;
  write_file(dir / "DISK.V9", disk.build());

  ProgramResult result = run_unspool(dir, {"--list=tsv", "disk"});

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, kTsvHeads + "DISK.V9\t" + c.row + "DIS/FIX 0\t\t1\t0\t0\t\t\n");
}

INSTANTIATE_TEST_SUITE_P(Names, SplittingNameTest, ::testing::ValuesIn(kSplittingNames),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// Damage: what can be read is listed, each damage named on the error stream, status 4.
struct DamageCase {
  const char* name;
  std::string image;
  std::string rows;    // after the column heads
  std::string errors;  // the error stream
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

std::string full_index_image() {
  SectorImageBuilder disk;
  disk.descriptor(2, {.name = "SAME"});
  for (int k = 0; k < 128; ++k) disk.index_entry(2);
  return disk.build();
}

std::string record_beyond_the_end_image() {
  SectorImageBuilder disk;
  disk.index_entry(1000).add_file({.name = "AFTER"}, "data");
  return disk.build();
}

std::string chain_beyond_the_end_image() {
  SectorImageBuilder disk;
  disk.add_file({.name = "CUT"}, pattern_data(3 * kSector));
  std::string image = disk.build();
  return image.substr(0, 5 * kSector + 10);  // the 2nd data sector in part, the 3rd not at all
}

// The chain's last sector (sector 6: the record in 2, a free sector, data in 4 to 6) is
// in the image with only 10 of its bytes: a sector short of a whole one is beyond the end
// as well.
std::string chain_ends_inside_its_last_sector_image() {
  SectorImageBuilder disk;
  disk.add_file({.name = "CUT"}, pattern_data(3 * kSector));
  return disk.build().substr(0, 6 * kSector + 10);
}

// The image ends after the first entry of the index and a byte of the second.
std::string index_cut_short_image() {
  SectorImageBuilder disk;
  disk.add_file({.name = "GONE"}, "data");
  return disk.build().substr(0, kSector + 3);
}

std::string row(const std::string& name, unsigned sectors, const std::string& host = "") {
  std::string count = std::to_string(sectors);
  std::string shown = host.empty() ? name : host;
  return name + std::string(12 - name.size(), ' ') + shown + std::string(13 - shown.size(), ' ') +
         "DIS/FIX 0       " + std::string(7 - count.size(), ' ') + count +
         "        0        0\r\n";
}

// Fixed records, three a sector, in an image that ends right behind the first of them:
// one record is there, and the record that would start where the image ends is none.
std::string fixed_records_cut_at_a_records_end_image() {
  SectorImageBuilder disk;
  RecordData cards = fixed_record_data({"ONE", "TWO", "THREE", "FOUR"}, 80);
  disk.add_file(record_file("CARDS", file_flags::display_fixed, 80, cards), cards.data);
  return disk.build().substr(0, 4 * kSector + 80);
}

// The same file listed again and again: each listing after the first shows the distinct
// host name that extraction would give it.
std::string same_file_rows(int times) {
  std::string out = row("SAME", 0);
  for (int i = 1; i < times; ++i) out += row("SAME", 0, "SAME~" + std::to_string(i));
  return out;
}

// The image has lost sectors after the last that its one file uses.
std::string files_inside_a_cut_image() {
  SectorImageBuilder disk;
  disk.add_file({.name = "WHOLE"}, pattern_data(2 * kSector));
  return disk.build().substr(0, 10 * kSector);
}

const DamageCase kDamage[] = {
    {"FilesInsideACutImage", files_inside_a_cut_image(), row("WHOLE", 2),
     "unspool: DISK.V9: the image is cut short: 2560 bytes, where its volume information "
     "block gives 360 sectors (92160 bytes)\n"},
    {"IndexWithoutEndMark", full_index_image(), same_file_rows(128),
     "unspool: DISK.V9: the file descriptor index has no end mark\n"},
    {"RecordBeyondTheEnd", record_beyond_the_end_image(), row("AFTER", 1),
     "unspool: DISK.V9: the file descriptor record in sector 1000 lies beyond the end of the "
     "image\n"},
    {"ChainBeyondTheEnd", chain_beyond_the_end_image(), row("CUT", 3),
     "unspool: DISK.V9: the image is cut short: 1290 bytes, where its volume information "
     "block gives 360 sectors (92160 bytes)\n"
     "unspool: DISK.V9: CUT: the data chain reaches beyond the end of the image\n"},
    {"ChainEndsInsideItsLastSector", chain_ends_inside_its_last_sector_image(), row("CUT", 3),
     "unspool: DISK.V9: the image is cut short: 1546 bytes, where its volume information "
     "block gives 360 sectors (92160 bytes)\n"
     "unspool: DISK.V9: CUT: the data chain reaches beyond the end of the image\n"},
    {"FixedRecordsCutAtARecordsEnd", fixed_records_cut_at_a_records_end_image(),
     "CARDS       CARDS        DIS/FIX 80            2        1       80\r\n",
     "unspool: DISK.V9: the image is cut short: 1104 bytes, where its volume information "
     "block gives 360 sectors (92160 bytes)\n"
     "unspool: DISK.V9: CARDS: the data chain reaches beyond the end of the image\n"},
    {"IndexCutShort", index_cut_short_image(), "",
     "unspool: DISK.V9: the image is cut short: 259 bytes, where its volume information "
     "block gives 360 sectors (92160 bytes)\n"
     "unspool: DISK.V9: the file descriptor record in sector 2 lies beyond the end of the "
     "image\n"
     "unspool: DISK.V9: the image ends inside the file descriptor index\n"},
};

class CatalogueDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(CatalogueDamageTest, ListsWhatCanBeReadAndNamesTheDamage) {
  const DamageCase& c = GetParam();
  ScratchDir dir;
  write_file(dir / "DISK.V9", c.image);

  ProgramResult result = run_unspool(dir, {"-l", "disk"});

  EXPECT_EQ(result.exit_status, 4);
  std::string heads =
      "Name        Host name    Type         P  Sectors  Records    Bytes  Created     Updated\r\n";
  std::size_t at = result.output.find(heads);
  ASSERT_NE(at, std::string::npos) << result.output;
  EXPECT_EQ(result.output.substr(at + heads.size()), c.rows + "\r\n");
  EXPECT_EQ(result.errors, c.errors);
}

// The same damage in the form for scripts, with an undamaged image after it: standard
// output holds the table alone, a row of eleven fields for each file the aligned form
// lists; the damage lines, after the banner, go to the error stream.
TEST_P(CatalogueDamageTest, LeavesTheTableForScriptsWhole) {
  const DamageCase& c = GetParam();
  ScratchDir dir;
  write_file(dir / "DISK.V9", c.image);
  SectorImageBuilder whole;
  whole.add_file({.name = "AFTER"}, "data");
  write_file(dir / "WHOLE.V9", whole.build());

  ProgramResult result = run_unspool(dir, {"--list=tsv", "disk", "whole"});

  EXPECT_EQ(result.exit_status, 4);
  EXPECT_EQ(result.errors, "\nUNSPOOL v1.00\n\n" + c.errors);
  ASSERT_EQ(result.output.substr(0, kTsvHeads.size()), kTsvHeads);
  std::size_t rows = 0;
  for (std::size_t at = kTsvHeads.size(); at < result.output.size(); ++rows) {
    std::size_t end = result.output.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "a row without its line end";
    std::string line = result.output.substr(at, end - at);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 10) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    at = end + 1;
  }
  EXPECT_EQ(rows, std::count(c.rows.begin(), c.rows.end(), '\n') + 1) << result.output;
  EXPECT_NE(result.output.find("WHOLE.V9\tTESTDISK\tAFTER\t"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Images, CatalogueDamageTest, ::testing::ValuesIn(kDamage),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

TEST(CatalogueTest, AnImageOfTheWrongKindStopsTheBatchAsExtractionDoes) {
  ScratchDir dir;
  write_file(dir / "A.V9", std::string(20, '\0'));
  write_file(dir / "B.V9", types_disk().image);

  ProgramResult result = run_unspool(dir, {"--list", "*"});

  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.output, kUnspoolStart + "A.V9 is not a V9T9 disk.\r\n");
}

// The extracted files of types_disk() in a form: each file's bytes from its descriptor
// record and its data sectors.
std::string data_sectors(const std::string& image, const SectorImageBuilder::AddedFile& added) {
  std::string out;
  unsigned done = 0;
  for (const ChainRun& run : added.chain) {
    out += image.substr(std::size_t{run.start_sector} * kSector,
                        std::size_t{run.highest_file_sector + 1 - done} * kSector);
    done = run.highest_file_sector + 1;
  }
  return out;
}

TEST(TifilesTest, WritesTheTifilesHeaderThenTheSameDataSectors) {
  TypesDisk disk = types_disk();
  for (const char* option : {"-t", "--tifiles"}) {
    ScratchDir dir;
    write_file(dir / "TYPES.V9", disk.image);

    ProgramResult result = run_unspool(dir, {option, "types"});

    EXPECT_EQ(result.exit_status, 0) << option;
    EXPECT_EQ(result.errors, "") << option;
    EXPECT_NE(result.output.find("Copying  TYPES.V9:SAVEGAME/1 > TYPES\\SAVEGAME.\xAF" "1\r\n"),
              std::string::npos)
        << result.output;
    // SAVEGAME/1: INT/VAR 254, protected, two sectors, created and updated zero.
    std::string file = read_file(dir / "TYPES/SAVEGAME.\xAF" "1");
    std::string header = std::string("\x07TIFILES\x00\x02\x8A\x00", 12) + file.substr(12, 1) +
                         std::string("\xFE\x02\x00", 3) + "SAVEGAME/1" +
                         std::string("\x00\x00\xFF\xFF", 4) + std::string(0x80 - 0x1E, '\0');
    EXPECT_EQ(file.substr(0, 128), header) << hex_dump(file.substr(0, 128));
    EXPECT_TRUE(file.substr(128) == data_sectors(disk.image, disk.added[4])) << option;
    // LOAD: a program of two sectors.
    std::string load = read_file(dir / "TYPES/LOAD");
    EXPECT_EQ(load.substr(0, 14), std::string("\x07TIFILES\x00\x02\x09\x00\x30\x00", 14));
    EXPECT_TRUE(load.substr(128) == data_sectors(disk.image, disk.added[0])) << option;
  }
}

TEST(PlainTest, WritesEachFilesContentsAlone) {
  TypesDisk disk = types_disk();
  ScratchDir dir;
  write_file(dir / "TYPES.V9", disk.image);

  ProgramResult result = run_unspool(dir, {"--plain", "types"});

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, "");
  // The host's own spelling of a name holds its bytes 0x80 and above in the host's
  // code page, so each name is looked for by itself.
  EXPECT_EQ(walk_tree(dir / "TYPES").size(), 5u);
  for (const char* name : {"CARDS", "LOAD", "READ\xAEME", "SAVEGAME.\xAF" "1", "SCORES"})
    EXPECT_TRUE(exists(dir / "TYPES/" + name)) << name;
  EXPECT_EQ(read_file(dir / "TYPES/READ\xAEME"), kLineEnd + "A" + kLineEnd + kEighty + kLineEnd);
  EXPECT_TRUE(read_file(dir / "TYPES/LOAD") == pattern_data(kSector + 0x30, 1));
  EXPECT_EQ(read_file(dir / "TYPES/CARDS"),
            "ONE" + std::string(77, '\0') + "TWO" + std::string(77, '\0') + "THREE" +
                std::string(75, '\0') + "FOUR" + std::string(76, '\0'));
  EXPECT_EQ(read_file(dir / "TYPES/SCORES"),
            "\x01\x02" + std::string(126, '\0') + "\x03\x04" + std::string(126, '\0'));
  EXPECT_EQ(read_file(dir / "TYPES/SAVEGAME.\xAF" "1"),
            std::string("\x03\x01\x02\x03\xFE", 5) + std::string(254, 'x'));
}

TEST(PlainTest, ARecordCutShortIsNamedAndTheRunEndsWithDamage) {
  SectorImageBuilder disk;
  // A record of 2 bytes, then one that claims 253 bytes where the sector has 251 left.
  std::string sector = std::string("\x02OK\xFD", 4) + std::string(252, 'z');
  disk.add_file({.name = "TEXT", .status_flags = file_flags::display_variable,
                 .record_length = 80, .level3_records = 1},
                sector);
  ScratchDir dir;
  write_file(dir / "DISK.V9", disk.build());

  ProgramResult result = run_unspool(dir, {"--plain", "disk"});

  EXPECT_EQ(result.exit_status, 4);
  EXPECT_EQ(result.errors,
            "unspool: DISK.V9:TEXT: a record is cut short; the plain file holds what there is of "
            "it\n");
  EXPECT_EQ(read_file(dir / "DISK/TEXT"), "OK" + kLineEnd + std::string(252, 'z') + kLineEnd);
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  std::string first_line;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase kRefusals[] = {
    {"TifilesAndPlain", {"--tifiles", "--plain", "types"},
     "unspool: --tifiles, --plain: the two cannot be given together\n"},
    {"ShortTifilesAndPlain", {"types", "--plain", "-t"},
     "unspool: --tifiles, --plain: the two cannot be given together\n"},
    {"UnknownCatalogueForm", {"--list=csv", "types"},
     "unspool: --list=csv: unknown form of the catalogue (known: --list, --list=tsv)\n"},
    // An option that takes a value is followed by "=" and the value; the option's name
    // with more letters is another option, which unspool does not know.
    {"OptionNameRunOn", {"--listtsv", "types"}, "unspool: --listtsv: unknown option\n"},
    // The printed contents are standard output's only data: no catalogue beside them,
    // no other form of the files.
    {"PrintAndList", {"-p", "-l", "types"},
     "unspool: --print, --list: the two cannot be given together\n"},
    {"PrintAndTheTable", {"--list=tsv", "--print", "types"},
     "unspool: --print, --list: the two cannot be given together\n"},
    {"PrintAndTifilesCombined", {"-tp", "types"},
     "unspool: --print, --tifiles: the two cannot be given together\n"},
    {"PrintAndPlain", {"--plain", "-p", "types"},
     "unspool: --print, --plain: the two cannot be given together\n"},
    {"NameWithoutItsValue", {"types", "-n"}, "unspool: -n: the option needs a value\n"},
    // The check writes nothing, and its table is the tab-separated one.
    {"CheckAndTifiles", {"-c", "-t", "types"}, "unspool: --check, --tifiles: the check writes no file\n"},
    {"CheckAndPlain", {"--plain", "--check", "types"},
     "unspool: --check, --plain: the check writes no file\n"},
    {"CheckAndAlignedList", {"-cl", "types"},
     "unspool: --check, --list: the check's table is --list=tsv\n"},
    {"CheckAndLongList", {"--check", "--list", "types"},
     "unspool: --check, --list: the check's table is --list=tsv\n"},
    {"CheckAndPrint", {"-c", "-p", "types"}, "unspool: --check, --print: the check writes no file\n"},
};

class RefusedOptionsTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedOptionsTest, EndWithStatus64BeforeAnything) {
  const RefusalCase& c = GetParam();
  ScratchDir dir;
  write_file(dir / "TYPES.V9", types_disk().image);
  std::vector<std::string> before = walk_tree(dir.path());

  ProgramResult result = run_unspool(dir, c.args);

  EXPECT_EQ(result.exit_status, 64);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, c.first_line + "usage: unspool [option]... [--] filename[.v9]...\n");
  EXPECT_EQ(walk_tree(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, RefusedOptionsTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// The catalogue writes nothing, so the form options change nothing there.
TEST(CatalogueTest, IsTheSameWithAFormOption) {
  ScratchDir dir;
  write_file(dir / "TYPES.V9", types_disk().image);
  ProgramResult plain = run_unspool(dir, {"-l", "types"});
  for (const char* form : {"-t", "--plain"}) {
    ProgramResult result = run_unspool(dir, {"-l", form, "types"});
    EXPECT_EQ(result.exit_status, 0) << form;
    EXPECT_EQ(result.output, plain.output) << form;
    EXPECT_FALSE(exists(dir / "TYPES")) << form;
  }
}

}  // namespace
}  // namespace ti::testing

namespace ti::testing {
namespace {

// -k passes over an image of the wrong kind; the form of the files holds for the images
// after it.
TEST(FormsWithKeepGoingTest, TheImagesAfterOneOfTheWrongKindAreWrittenInTheForm) {
  TypesDisk disk = types_disk();
  for (const char* form : {"--tifiles", "--plain"}) {
    ScratchDir dir;
    write_file(dir / "A.V9", std::string(20, '\0'));
    write_file(dir / "B.V9", disk.image);

    ProgramResult result = run_unspool(dir, {"-k", form, "*"});

    EXPECT_EQ(result.exit_status, 2) << form << ": a batch with an image passed over";
    EXPECT_EQ(result.output.substr(0, kUnspoolStart.size() + 26),
              kUnspoolStart + "A.V9 is not a V9T9 disk.\r\n")
        << form;
    EXPECT_FALSE(exists(dir / "A")) << form;
    std::string load = read_file(dir / "B/LOAD");
    if (std::string(form) == "--tifiles")
      EXPECT_EQ(load.substr(0, 8), "\x07TIFILES");
    else
      EXPECT_TRUE(load == pattern_data(kSector + 0x30, 1)) << hex_dump(load.substr(0, 64));
  }
}

}  // namespace
}  // namespace ti::testing
