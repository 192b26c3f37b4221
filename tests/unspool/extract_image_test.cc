// SPDX-License-Identifier: MIT
// UNSPOOL end to end: the built program run in a scratch directory on images that the
// tests build, checked by the exact bytes of every file it writes and every line it
// prints.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"

namespace ti::testing {
namespace {

constexpr std::size_t kSector = 256;
const std::string kStartLines = "\r\nUNSPOOL v1.00\r\n\r\n";
const std::string kListingFile = "~~~~~~~~.~~~";

ProgramResult run_unspool(const ScratchDir& dir, const std::string& argument,
                          std::map<std::string, std::optional<std::string>> environment = {}) {
  return run_program({unspool_binary(), {argument}, dir.path(), std::move(environment)});
}

std::string progress_line(const std::string& image, const std::string& ti_name,
                          const std::string& base, const std::string& host_name) {
  return "Copying  " + image + ":" + ti_name + " > " + base + "\\" + host_name + "\r\n";
}

// What an extracted file must hold, worked out from the descriptor record as stored in
// the image: its first 18 bytes, the level-3 record count turned high byte first, 108
// zeros, then the file's data.
std::string extracted(const std::string& image, unsigned descriptor_sector,
                      const std::string& data) {
  std::string record = image.substr(std::size_t{descriptor_sector} * kSector, kSector);
  std::string header = record.substr(0, 18) + record[19] + record[18] + std::string(108, '\0');
  return header + data;
}

// The data as add_file lays it down: zero-padded to whole sectors.
std::string padded_to_sectors(std::string data) {
  data.resize((data.size() + kSector - 1) / kSector * kSector, '\0');
  return data;
}

void expect_bytes(const std::string& path, const std::string& expected) {
  std::string got = read_file(path);
  EXPECT_EQ(got.size(), expected.size()) << path;
  EXPECT_TRUE(got == expected) << path << "\ngot:\n"
                               << hex_dump(got.substr(0, 512)) << "\nexpected:\n"
                               << hex_dump(expected.substr(0, 512));
}

TEST(ExtractImageTest, WritesEveryFileAsHeaderAndDataWithOneLineEach) {
  ScratchDir dir;
  SectorImageBuilder disk;
  const FileDescriptor load{.name = "LOAD",
                            .status_flags = 0x01,
                            .records_per_sector = 0x02,
                            .end_of_file_offset = 0x40,
                            .record_length = 0x50,
                            .level3_records = 0x1234};
  std::string load_data = pattern_data(300, 1);
  auto load_added = disk.add_file(load, load_data);
  // Data of every byte value, line ends and Ctrl-Z included, in three separate runs.
  std::string game_data = pattern_data(5 * kSector, 2);
  for (int b = 0; b < 256; ++b) game_data[static_cast<std::size_t>(b)] = static_cast<char>(b);
  auto game_added = disk.add_file({.name = "GAME/1"}, game_data, 3);
  ASSERT_EQ(game_added.chain.size(), 3u);
  // Bytes 20-27 of a record never reach the header.
  disk.patch(std::size_t{load_added.descriptor_sector} * kSector + 20, "\x11\x22\x33\x44\x55\x66\x77\x88");
  std::string image = disk.build();
  write_file(dir / "GAMES.V9", image);

  ProgramResult result = run_unspool(dir, "games");

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, kStartLines + progress_line("GAMES.V9", "LOAD", "GAMES", "LOAD") +
                               progress_line("GAMES.V9", "GAME/1", "GAMES", "GAME\xAF" "1"));
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(walk_tree(dir.path()),
            (std::vector<std::string>{"GAMES.V9", "GAMES/", "GAMES/GAME\xAF" "1", "GAMES/LOAD"}));

  std::string load_file = read_file(dir / "GAMES/LOAD");
  ASSERT_GE(load_file.size(), 128u);
  EXPECT_EQ(load_file.substr(0, 20), std::string("LOAD      \0\0\x01\x02\0\x02\x40\x50\x12\x34", 20));
  EXPECT_EQ(load_file.substr(20, 108), std::string(108, '\0'));
  expect_bytes(dir / "GAMES/LOAD",
               extracted(image, load_added.descriptor_sector, padded_to_sectors(load_data)));
  expect_bytes(dir / "GAMES/GAME\xAF" "1", extracted(image, game_added.descriptor_sector, game_data));
  EXPECT_EQ(read_file(dir / "GAMES.V9"), image) << "the image is only read";
}

TEST(ExtractImageTest, AnEmptyChainGivesTheHeaderAlone) {
  ScratchDir dir;
  SectorImageBuilder disk;
  disk.descriptor(2, {.name = "EMPTY"}).index_entry(2);
  std::string image = disk.build();
  write_file(dir / "DISK.V9", image);

  ProgramResult result = run_unspool(dir, "DISK");

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, kStartLines + progress_line("DISK.V9", "EMPTY", "DISK", "EMPTY"));
  expect_bytes(dir / "DISK/EMPTY", extracted(image, 2, ""));
}

TEST(ExtractImageTest, ReusesAnExistingDirectoryWithoutAMessage) {
  ScratchDir dir;
  SectorImageBuilder disk;
  std::string data = pattern_data(kSector, 3);
  auto added = disk.add_file({.name = "LOAD"}, data);
  std::string image = disk.build();
  write_file(dir / "GAMES.V9", image);
  ASSERT_EQ(::mkdir((dir / "GAMES").c_str(), 0777), 0);
  write_file(dir / "GAMES/LOAD", std::string(5000, 'S'));  // stale, longer than the new file
  write_file(dir / "GAMES/OTHER", "keep me");

  ProgramResult result = run_unspool(dir, "GAMES");

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, kStartLines + progress_line("GAMES.V9", "LOAD", "GAMES", "LOAD"));
  EXPECT_EQ(list_dir(dir / "GAMES"), (std::vector<std::string>{"LOAD", "OTHER"}));
  expect_bytes(dir / "GAMES/LOAD", extracted(image, added.descriptor_sector, data));
  EXPECT_EQ(read_file(dir / "GAMES/OTHER"), "keep me");
}

TEST(ExtractImageTest, AnImageOfTheWrongKindStopsTheBatch) {
  ScratchDir dir;
  SectorImageBuilder good;
  good.add_file({.name = "HELLO"}, pattern_data(kSector));
  write_file(dir / "A.V9", good.build());
  write_file(dir / "B.V9", SectorImageBuilder().volume_mark("DSX").build());
  write_file(dir / "C.V9", good.build());

  ProgramResult result = run_unspool(dir, "*");

  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.output, kStartLines + progress_line("A.V9", "HELLO", "A", "HELLO") +
                               "B.V9 is not a V9T9 disk.\r\n");
  // No directory for the wrong image, nothing of the names after it; the listing is gone.
  EXPECT_EQ(walk_tree(dir.path()),
            (std::vector<std::string>{"A.V9", "A/", "A/HELLO", "B.V9", "C.V9"}));
}

TEST(ExtractImageTest, ARunPastTheEndOfTheImageGivesWhatIsThere) {
  ScratchDir dir;
  // Ten whole sectors, then 100 bytes of an eleventh.
  SectorImageBuilder disk(10);
  std::string first = pattern_data(2 * kSector, 4), cut = pattern_data(100, 5),
              last = pattern_data(kSector, 6);
  disk.sector_data(2, first).sector_data(10, cut).sector_data(4, last);
  // Sectors 2-3, then 10-11 of which only 100 bytes exist, then sector 4.
  disk.descriptor(5, {.name = "CUT", .chain = {{2, 1}, {10, 3}, {4, 4}}}).index_entry(5);
  std::string image = disk.build();
  ASSERT_EQ(image.size(), 10 * kSector + 100);
  write_file(dir / "DISK.V9", image);

  ProgramResult result = run_unspool(dir, "DISK");

  // Done, with damage: the file is what there is, and the line says what it lacks (156
  // bytes of sector 10 and all 256 of sector 11); a second line that it holds sectors
  // past the disk's 10, which the image has in part.
  EXPECT_EQ(result.exit_status, 4);
  EXPECT_EQ(result.output, kStartLines + progress_line("DISK.V9", "CUT", "DISK", "CUT"));
  EXPECT_EQ(result.errors,
            "unspool: DISK.V9:CUT: cut short by 412 bytes: the image ends before its data\n"
            "unspool: DISK.V9: sectors 10-11: CUT: its data chain runs past the disk's 10 sectors\n");
  expect_bytes(dir / "DISK/CUT", extracted(image, 5, first + cut + last));
}

// An image as long as its disk: what the chain holds past the disk is past the image,
// and the line that the file is cut short says it all.
TEST(ExtractImageTest, AChainPastTheDiskOfAWholeImageIsSaidOnce) {
  ScratchDir dir;
  SectorImageBuilder disk(10);
  const std::string first = pattern_data(2 * kSector, 4), last = pattern_data(kSector, 5);
  disk.sector_data(2, first).sector_data(9, last);
  // Sectors 2-3, then 9-11, of which 10 and 11 lie past the disk.
  disk.descriptor(5, {.name = "CUT", .chain = {{2, 1}, {9, 4}}}).index_entry(5);
  std::string image = disk.build();
  ASSERT_EQ(image.size(), 10 * kSector);
  write_file(dir / "DISK.V9", image);

  ProgramResult result = run_unspool(dir, "DISK");

  EXPECT_EQ(result.exit_status, 4);
  EXPECT_EQ(result.errors,
            "unspool: DISK.V9:CUT: cut short by 512 bytes: the image ends before its data\n");
  expect_bytes(dir / "DISK/CUT", extracted(image, 5, first + last));
}

// The same run past the end in each form of the files: sectors copied whole or reworked
// one by one, what the file lacks is the same 412 bytes.
TEST(ExtractImageTest, ARunPastTheEndOfTheImageLacksTheSameInEveryForm) {
  for (const char* form : {"--tifiles", "--plain"}) {
    ScratchDir dir;
    SectorImageBuilder disk(10);
    const std::string first = pattern_data(2 * kSector, 4), cut = pattern_data(100, 5),
                      last = pattern_data(kSector, 6);
    disk.sector_data(2, first).sector_data(10, cut).sector_data(4, last);
    disk.descriptor(5, {.name = "CUT", .status_flags = file_flags::program,
                        .sectors_allocated = 5, .chain = {{2, 1}, {10, 3}, {4, 4}}})
        .index_entry(5);
    write_file(dir / "DISK.V9", disk.build());

    ProgramResult result = run_program({unspool_binary(), {form, "DISK"}, dir.path()});

    EXPECT_EQ(result.exit_status, 4) << form;
    EXPECT_EQ(result.errors,
              "unspool: DISK.V9:CUT: cut short by 412 bytes: the image ends before its data\n"
              "unspool: DISK.V9: sectors 10-11: CUT: its data chain runs past the disk's 10 "
              "sectors\n")
        << form;
    const std::string file = read_file(dir / "DISK/CUT");
    const std::string data = std::string(form) == "--plain" ? file : file.substr(128);
    EXPECT_TRUE(data == first + cut + last) << form << "\n" << hex_dump(data.substr(0, 64));
  }
}

TEST(ExtractImageTest, ALowerCaseNameIsShownAsStoredAndWrittenInCapitals) {
  ScratchDir dir;
  SectorImageBuilder disk;
  std::string data = pattern_data(kSector, 7);
  auto added = disk.add_file({.name = "hello"}, data);
  std::string image = disk.build();
  write_file(dir / "DISK.V9", image);

  ProgramResult result = run_unspool(dir, "disk");

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, kStartLines + progress_line("DISK.V9", "hello", "DISK", "hello"));
  EXPECT_EQ(list_dir(dir / "DISK"), std::vector<std::string>{"HELLO"});
  expect_bytes(dir / "DISK/HELLO", extracted(image, added.descriptor_sector, data));
}

TEST(ExtractImageTest, ReadsImagesFromTheArgumentsDirectoryAndWritesHere) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0777), 0);
  SectorImageBuilder disk;
  std::string data = pattern_data(2 * kSector, 8);
  auto added = disk.add_file({.name = "LOAD"}, data, 2);
  std::string image = disk.build();
  write_file(dir / "sub/GAMES.V9", image);

  ProgramResult result = run_unspool(dir, "sub/*.v9");

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, kStartLines + progress_line("GAMES.V9", "LOAD", "GAMES", "LOAD"));
  EXPECT_EQ(walk_tree(dir.path()),
            (std::vector<std::string>{"GAMES/", "GAMES/LOAD", "sub/", "sub/GAMES.V9"}));
  expect_bytes(dir / "GAMES/LOAD", extracted(image, added.descriptor_sector, data));
}

// How the argument names an image, and how the image's name shows in the progress line.
struct ImageNameCase {
  std::string name;
  std::string image;     // the image file in the scratch directory
  std::string argument;
  std::string base;      // the output directory
  std::string lines;     // after the start lines
};

const std::string kLongBase = "A_LONG_NAME_FOR_THE_COLUMN_RULE";

const ImageNameCase kImageNameCases[] = {
    // A drive prefix means the current drive and is dropped.
    {"DrivePrefix", "GAMES.V9", "a:games", "GAMES", "Copying  GAMES.V9:LOAD > GAMES\\LOAD\r\n"},
    // The two parts of a progress line are 48 and 39 characters long: together more than
    // 80, so the second starts a line of its own.
    {"LongImageName", kLongBase + ".V9", "a_long_name_for_the_column_rule", kLongBase,
     "Copying  " + kLongBase + ".V9:LOAD\r\n > " + kLongBase + "\\LOAD\r\n"},
};

void PrintTo(const ImageNameCase& c, std::ostream* os) { *os << c.name; }

class ImageNameTest : public ::testing::TestWithParam<ImageNameCase> {};

TEST_P(ImageNameTest, ExtractsTheImageItNames) {
  const ImageNameCase& c = GetParam();
  ScratchDir dir;
  SectorImageBuilder disk;
  std::string data = pattern_data(kSector, 14);
  auto added = disk.add_file({.name = "LOAD"}, data);
  std::string image = disk.build();
  write_file(dir / c.image, image);

  ProgramResult result = run_unspool(dir, c.argument);

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, kStartLines + c.lines);
  EXPECT_EQ(walk_tree(dir.path()),
            (std::vector<std::string>{c.image, c.base + "/", c.base + "/LOAD"}));
  expect_bytes(dir / (c.base + "/LOAD"), extracted(image, added.descriptor_sector, data));
}

INSTANTIATE_TEST_SUITE_P(Images, ImageNameTest, ::testing::ValuesIn(kImageNameCases),
                         [](const auto& test) { return test.param.name; });

TEST(ExtractImageTest, AChainOfAll76RunsIsAWholeFile) {
  ScratchDir dir;
  SectorImageBuilder disk;
  std::string data = pattern_data(76 * kSector, 9);
  auto full = disk.add_file({.name = "FULL"}, data, 76);
  ASSERT_EQ(full.chain.size(), 76u);
  std::string next_data = pattern_data(kSector, 10);
  auto next = disk.add_file({.name = "NEXT"}, next_data);
  std::string image = disk.build();
  write_file(dir / "DISK.V9", image);

  ProgramResult result = run_unspool(dir, "DISK");

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, kStartLines + progress_line("DISK.V9", "FULL", "DISK", "FULL") +
                               progress_line("DISK.V9", "NEXT", "DISK", "NEXT"));
  expect_bytes(dir / "DISK/FULL", extracted(image, full.descriptor_sector, data));
  expect_bytes(dir / "DISK/NEXT", extracted(image, next.descriptor_sector, next_data));
}

// ---------------------------------------------------------------------------------------
// Runs that end in a failure report.

// Every field has an initializer, so that designated initializers may leave them out
// without a compiler warning.
struct FailureCase {
  std::string name{};
  // Puts the images (and anything else) into the scratch directory.
  std::function<void(const ScratchDir&)> setup{};
  std::string argument{};
  // When set, the listing holds exactly these names instead of what matches.
  std::optional<std::string> listing{};
  // What is printed between the start lines and the report.
  std::string lines{};
  // The report line up to " at address ".
  std::string report{};
  // Every path in the directory afterwards, and the exact bytes of some files.
  std::vector<std::string> tree{};
  std::vector<std::pair<std::string, std::string>> files{};
  // The line after the report, on the error stream: the object and the cause.
  std::string errors{};
};

// A setup that puts just this image into the scratch directory as DISK.V9.
std::function<void(const ScratchDir&)> disk_image(const std::string& image) {
  return [image](const ScratchDir& d) { write_file(d / "DISK.V9", image); };
}

std::string image_with(const std::function<void(SectorImageBuilder&)>& build) {
  SectorImageBuilder disk;
  build(disk);
  return disk.build();
}

// A disk of three single-sector files, used where one file cannot be written.
const std::string kThreeFiles = image_with([](SectorImageBuilder& disk) {
  disk.add_file({.name = "FIRST"}, pattern_data(kSector, 11));
  disk.add_file({.name = "LOCKED"}, pattern_data(kSector, 12));
  disk.add_file({.name = "LAST"}, pattern_data(kSector, 13));
});
// FIRST's descriptor record is in sector 2.
const std::string kFirstExtracted = extracted(kThreeFiles, 2, pattern_data(kSector, 11));

// The name of the k-th of many files: F0, F1, ...
std::string numbered(unsigned k) { return std::string(1, 'F').append(std::to_string(k)); }

// 128 index entries, none of them 0: 128 files of empty chains, then no end mark.
const std::string kFullIndex = image_with([](SectorImageBuilder& disk) {
  for (unsigned k = 0; k < 128; ++k) {
    disk.descriptor(2 + k, {.name = numbered(k)});
    disk.index_entry(static_cast<std::uint16_t>(2 + k));
  }
});

std::string full_index_lines() {
  std::string lines;
  for (unsigned k = 0; k < 128; ++k) {
    std::string name = numbered(k);
    lines += progress_line("DISK.V9", name, "DISK", name);
  }
  return lines;
}

std::vector<std::string> full_index_tree() {
  std::vector<std::string> tree{"DISK.V9", "DISK/"};
  for (unsigned k = 0; k < 128; ++k) tree.push_back("DISK/" + numbered(k));
  tree.push_back(kListingFile);
  std::sort(tree.begin(), tree.end());
  return tree;
}

const std::string kQuoted = image_with(
    [](SectorImageBuilder& disk) { disk.add_file({.name = "A\"B"}, pattern_data(kSector)); });
const std::string kNegativeEntry =
    image_with([](SectorImageBuilder& disk) { disk.index_entry(0x8000); });
// The only entry names a sector far beyond the end: an empty record, an empty name.
const std::string kBeyondTheEnd =
    image_with([](SectorImageBuilder& disk) { disk.index_entry(0x0FFF); });
// Passes the volume check, ends long before the index is complete.
const std::string kShortImage = SectorImageBuilder().build().substr(0, 257);

const std::vector<FailureCase> kFailureCases = {
    {.name = "QuotationMarkInTheName",
     .setup = disk_image(kQuoted),
     .argument = "DISK",
     .lines = progress_line("DISK.V9", "A\"B", "DISK", "A\"B"),
     .report = "Bad file name in line 100 of module UNSPOOL ",
     .tree = {"DISK.V9", "DISK/", kListingFile},
     .errors = "unspool: DISK\\A\"B: holds '\"', which no file name may hold\n"},
    {.name = "NegativeIndexEntry",
     .setup = disk_image(kNegativeEntry),
     .argument = "DISK",
     .lines = "",
     .report = "Bad record number in line 100 of module UNSPOOL ",
     .tree = {"DISK.V9", "DISK/", kListingFile},
     .errors = "unspool: DISK.V9: a sector number lies out of range: the image is damaged\n"},
    {.name = "DescriptorBeyondTheImage",
     .setup = disk_image(kBeyondTheEnd),
     .argument = "DISK",
     .lines = progress_line("DISK.V9", "", "DISK", ""),
     .report = "Bad file name or number in line 100 of module UNSPOOL ",
     .tree = {"DISK.V9", "DISK/", kListingFile},
     .errors = "unspool: DISK\\: the file name is empty\n"},
    {.name = "ImageShorterThanItsIndex",
     .setup = disk_image(kShortImage),
     .argument = "DISK",
     .lines = "",
     .report = "Illegal function call in line 100 of module UNSPOOL ",
     .tree = {"DISK.V9", "DISK/", kListingFile},
     .errors = "unspool: DISK.V9: the image is cut short: 257 bytes, where its volume information "
               "block gives 360 sectors (92160 bytes)\n"
               "unspool: DISK.V9: the data ends where the disk format needs more: the image is cut short or damaged\n"},
    {.name = "ReadOnlyOutputFile",
     .setup =
         [](const ScratchDir& d) {
           write_file(d / "DISK.V9", kThreeFiles);
           ::mkdir((d / "DISK").c_str(), 0777);
           write_file(d / "DISK/LOCKED", "old");
           ::chmod((d / "DISK/LOCKED").c_str(), 0444);
         },
     .argument = "DISK",
     .lines = progress_line("DISK.V9", "FIRST", "DISK", "FIRST") +
              progress_line("DISK.V9", "LOCKED", "DISK", "LOCKED"),
     .report = "Bad file name or number in line 100 of module UNSPOOL ",
     .tree = {"DISK.V9", "DISK/", "DISK/FIRST", "DISK/LOCKED", kListingFile},
     .files = {{"DISK/FIRST", kFirstExtracted}, {"DISK/LOCKED", "old"}},
     .errors = "unspool: DISK\\LOCKED: is read-only; make it writable or remove it\n"},
    {.name = "MissingImage",
     .setup = [](const ScratchDir&) {},
     .argument = "GHOST",
     .listing = "GHOST.V9\r\n",
     .lines = "",
     .report = "File not found in line 0 of module UNSPOOL ",
     .tree = {kListingFile},
     .errors = "unspool: GHOST.V9: No such file or directory\n"},
    {.name = "MissingImageAfterAnExtractedOne",
     .setup = [](const ScratchDir& d) { write_file(d / "FIRST.V9", kThreeFiles); },
     .argument = "*",
     .listing = "FIRST.V9\r\nGHOST.V9\r\n",
     .lines = progress_line("FIRST.V9", "FIRST", "FIRST", "FIRST") +
              progress_line("FIRST.V9", "LOCKED", "FIRST", "LOCKED") +
              progress_line("FIRST.V9", "LAST", "FIRST", "LAST"),
     .report = "File not found in line 0 of module UNSPOOL ",
     .tree = {"FIRST.V9", "FIRST/", "FIRST/FIRST", "FIRST/LAST", "FIRST/LOCKED", kListingFile},
     .files = {{"FIRST/FIRST", kFirstExtracted}},
     .errors = "unspool: GHOST.V9: No such file or directory\n"},
    {.name = "IndexWithoutEndMark",
     .setup = disk_image(kFullIndex),
     .argument = "DISK",
     .lines = full_index_lines(),
     .report = "Illegal function call in line 100 of module UNSPOOL ",
     .tree = full_index_tree(),
     .files = {{"DISK/F0", extracted(kFullIndex, 2, "")},
               {"DISK/F127", extracted(kFullIndex, 129, "")}},
     .errors = "unspool: DISK.V9: the data ends where the disk format needs more: the image is cut short or damaged\n"},
};

class ExtractImageFailureTest : public ::testing::TestWithParam<FailureCase> {};

bool is_upper_hex(char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'); }

// "XXXX:XXXX" and the line end.
bool is_code_location_line(const std::string& text) {
  if (text.size() != 11 || text[4] != ':' || text.substr(9) != "\r\n") return false;
  std::string digits = text.substr(0, 4) + text.substr(5, 4);
  return std::all_of(digits.begin(), digits.end(), is_upper_hex);
}

TEST_P(ExtractImageFailureTest, ReportsAndKeepsWhatWasWritten) {
  const FailureCase& c = GetParam();
  ScratchDir dir;
  ScratchDir tools;  // outside the directory under test
  c.setup(dir);
  std::map<std::string, std::optional<std::string>> environment;
  if (c.listing) {
    // An interpreter that writes exactly this listing, whatever it is asked to list.
    write_file(tools / "listing", *c.listing);
    std::string script = tools / "interpreter";
    write_script(script, "#!/bin/sh\ncat '" + (tools / "listing") + "' > '" + kListingFile + "'\n");
    environment["COMSPEC"] = script;
  }

  ProgramResult result = run_unspool(dir, c.argument, environment);

  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.errors, c.errors);
  // The report follows an empty line: its own line end comes after a complete line.
  std::string before = kStartLines + c.lines + "\r\n" + c.report + " at address ";
  ASSERT_GE(result.output.size(), before.size()) << result.output;
  EXPECT_EQ(result.output.substr(0, before.size()), before);
  EXPECT_TRUE(is_code_location_line(result.output.substr(before.size())))
      << hex_dump(result.output.substr(before.size()));
  EXPECT_EQ(walk_tree(dir.path()), c.tree);
  for (const auto& [path, bytes] : c.files) expect_bytes(dir / path, bytes);
}

INSTANTIATE_TEST_SUITE_P(Failures, ExtractImageFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace ti::testing
