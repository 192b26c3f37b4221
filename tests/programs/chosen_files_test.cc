// SPDX-License-Identifier: MIT
// The files a run takes (-n, --name) and the files printed to standard output (-p,
// --print), end to end with the built program: each name in every form of the files and
// in the catalogue, names that match nothing, the printed contents alone on standard
// output, and both with -k.
#include <gtest/gtest.h>

#include <algorithm>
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

const std::string kLineEnd = native_host().text_line_end();

// GAMES.V9: a program, a text of two lines, fixed records and variable ones.
const std::string kProgram = pattern_data(300, 7);

std::string games_image() {
  SectorImageBuilder disk;
  disk.add_file({.name = "LOAD", .status_flags = file_flags::program, .end_of_file_offset = 44},
                kProgram);
  RecordData text = variable_record_data({"HELLO", "WORLD"});
  disk.add_file(record_file("README", file_flags::display_variable, 80, text), text.data);
  RecordData scores = fixed_record_data({"AB", "CD"}, 2);
  disk.add_file(record_file("SCORES", file_flags::internal_fixed, 2, scores), scores.data);
  RecordData save = variable_record_data({"xyz"});
  disk.add_file(record_file("SAVES", file_flags::internal_variable, 254, save), save.data);
  return disk.build();
}

ProgramResult run_unspool(const ScratchDir& dir, const std::vector<std::string>& args) {
  return run_program({unspool_binary(), args, dir.path()});
}

struct NameCase {
  const char* name;
  std::vector<std::string> args;  // before the image's name
  std::vector<std::string> written;
  int status = 0;
  std::string errors{};
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const NameCase kNames[] = {
    {"OneName", {"-n", "LOAD"}, {"GAMES/", "GAMES/LOAD"}},
    {"AnyCase", {"--name=readme"}, {"GAMES/", "GAMES/README"}},
    {"Joined", {"-nScores"}, {"GAMES/", "GAMES/SCORES"}},
    {"AsTheNextArgument", {"--name", "SAVES"}, {"GAMES/", "GAMES/SAVES"}},
    {"Wildcards", {"-n", "S*"}, {"GAMES/", "GAMES/SAVES", "GAMES/SCORES"}},
    {"OneCharacter", {"-n", "LOA?"}, {"GAMES/", "GAMES/LOAD"}},
    {"Repeated", {"-n", "LOAD", "-n", "README"}, {"GAMES/", "GAMES/LOAD", "GAMES/README"}},
    {"TwoNamesOfOneFile", {"-n", "LOAD", "-n", "L*"}, {"GAMES/", "GAMES/LOAD"}},
    {"WithTifiles", {"-t", "-n", "LOAD"}, {"GAMES/", "GAMES/LOAD"}},
    {"WithPlain", {"--plain", "-n", "README"}, {"GAMES/", "GAMES/README"}},
    // A name that takes no file: said, and the run ends with the status of damage; the
    // image's directory is still made.
    {"MatchingNothing", {"-n", "LOAD", "-n", "NOPE*"}, {"GAMES/", "GAMES/LOAD"}, 4,
     "unspool: GAMES.V9: no file matches NOPE*\n"},
    {"NoFileAtAll", {"-n", "NOPE"}, {"GAMES/"}, 4, "unspool: GAMES.V9: no file matches NOPE\n"},
    // An image of the wrong kind passed over is asked for no name.
    {"WithKeepGoing", {"-k", "-n", "LOAD", "bad"}, {"GAMES/", "GAMES/LOAD"}, 2},
};

class NamedFilesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NamedFilesTest, AreTheOnlyFilesWritten) {
  const NameCase& c = GetParam();
  ScratchDir dir;
  write_file(dir / "GAMES.V9", games_image());
  write_file(dir / "BAD.V9", std::string(300, '\0'));
  std::vector<std::string> before = walk_tree(dir.path());
  std::vector<std::string> args = c.args;
  args.push_back("games");

  ProgramResult result = run_unspool(dir, args);

  EXPECT_EQ(result.exit_status, c.status);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(paths_added(dir.path(), before), c.written);
  // A progress line for each file written, none for the others.
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = result.output.find("Copying  ", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, c.written.size() - 1) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Names, NamedFilesTest, ::testing::ValuesIn(kNames),
                         [](const auto& row) { return std::string(row.param.name); });

// Each image is asked for the names by itself: a name found in one image and not in
// the other is said of that one.
TEST(NamedFilesTest, AreLookedForInEachImage) {
  ScratchDir dir;
  write_file(dir / "GAMES.V9", games_image());
  SectorImageBuilder other;
  other.add_file({.name = "OTHER"}, "data");
  write_file(dir / "OTHER.V9", other.build());

  ProgramResult result = run_unspool(dir, {"-n", "LOAD", "games", "other"});

  EXPECT_EQ(result.exit_status, 4);
  EXPECT_EQ(result.errors, "unspool: OTHER.V9: no file matches LOAD\n");
  EXPECT_TRUE(exists(dir / "GAMES/LOAD"));
  EXPECT_EQ(walk_tree(dir / "OTHER"), std::vector<std::string>{});
}

TEST(NamedFilesTest, AreTheOnlyRowsOfTheCatalogue) {
  ScratchDir dir;
  write_file(dir / "GAMES.V9", games_image());

  ProgramResult aligned = run_unspool(dir, {"-l", "-n", "S*", "-n", "NOPE", "games"});
  ProgramResult table = run_unspool(dir, {"--list=tsv", "-n", "S*", "-n", "NOPE", "games"});

  EXPECT_EQ(aligned.exit_status, 4);
  EXPECT_EQ(aligned.errors, "unspool: GAMES.V9: no file matches NOPE\n");
  EXPECT_EQ(aligned.output.find("LOAD"), std::string::npos) << aligned.output;
  EXPECT_NE(aligned.output.find("\r\nSCORES "), std::string::npos) << aligned.output;
  EXPECT_NE(aligned.output.find("\r\nSAVES "), std::string::npos) << aligned.output;
  EXPECT_EQ(table.exit_status, 4);
  EXPECT_EQ(table.errors, "\nUNSPOOL v1.00\n\nunspool: GAMES.V9: no file matches NOPE\n");
  std::size_t first_row = table.output.find('\n') + 1;
  EXPECT_EQ(table.output.substr(first_row, 25), "GAMES.V9\tTESTDISK\tSCORES\t");
  EXPECT_EQ(std::count(table.output.begin(), table.output.end(), '\n'), 3) << table.output;
}

// A file passed over takes no host name: CON is written as CON_ (a device's name), which
// is CON_'s own; with CON_ alone chosen, the catalogue shows the name CON_ is written
// under, its own.
TEST(NamedFilesTest, TakeTheHostNamesThatExtractionGivesThem) {
  ScratchDir dir;
  SectorImageBuilder disk;
  disk.add_file({.name = "CON"}, "data");
  disk.add_file({.name = "CON_"}, "data");
  write_file(dir / "DEV.V9", disk.build());

  ProgramResult table = run_unspool(dir, {"--list=tsv", "-n", "CON_", "dev"});
  ProgramResult written = run_unspool(dir, {"-n", "CON_", "dev"});

  EXPECT_EQ(table.exit_status, 0);
  std::size_t first_row = table.output.find('\n') + 1;
  EXPECT_EQ(table.output.substr(first_row), "DEV.V9\tTESTDISK\tCON_\tCON_\tDIS/FIX 0\t\t1\t0\t0\t\t\n");
  EXPECT_EQ(written.exit_status, 0);
  EXPECT_EQ(written.errors, "");
  EXPECT_EQ(walk_tree(dir / "DEV"), std::vector<std::string>{"CON_"});
}

// The plain contents of each file, as --plain writes them.
const std::string kReadme = "HELLO" + kLineEnd + "WORLD" + kLineEnd;
const std::string kScores = "ABCD";
const std::string kSave = "\x03xyz";
const std::string kLoad = kProgram.substr(0, 256 + 44);

struct PrintCase {
  const char* name;
  std::vector<std::string> args;
  std::string output;
  int status = 0;
  std::string errors{};
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

const PrintCase kPrints[] = {
    {"OneFile", {"-p", "-n", "README", "games"}, kReadme},
    {"LongForms", {"--print", "--name=load", "games"}, kLoad},
    {"Combined", {"-pnSCORES", "games"}, kScores},
    // In the order of the disk's index, whatever the order of the names.
    {"SomeFiles", {"-p", "-n", "SAVES", "-n", "README", "games"}, kReadme + kSave},
    {"EveryFile", {"-p", "games"}, kLoad + kReadme + kScores + kSave},
    {"NoneMatching", {"-p", "-n", "NOPE", "games"}, "", 4,
     "unspool: GAMES.V9: no file matches NOPE\n"},
    // -k passes over an image of the wrong kind, which the error stream names; the
    // images after it are printed.
    {"WithKeepGoing", {"-k", "-p", "-n", "README", "bad", "games"}, kReadme, 2,
     "BAD.V9 is not a V9T9 disk.\n"},
    {"StoppedByAnImageOfTheWrongKind", {"-p", "bad", "games"}, "", 2,
     "BAD.V9 is not a V9T9 disk.\n"},
};

class PrintedFilesTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintedFilesTest, AreStandardOutputsOnlyData) {
  const PrintCase& c = GetParam();
  ScratchDir dir;
  write_file(dir / "GAMES.V9", games_image());
  write_file(dir / "BAD.V9", std::string(300, '\0'));
  std::vector<std::string> before = walk_tree(dir.path());

  ProgramResult result = run_unspool(dir, c.args);

  EXPECT_EQ(result.exit_status, c.status);
  EXPECT_TRUE(result.output == c.output) << hex_dump(result.output);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(walk_tree(dir.path()), before) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Prints, PrintedFilesTest, ::testing::ValuesIn(kPrints),
                         [](const auto& row) { return std::string(row.param.name); });

// Printed files are written under no host name: two whose names extraction would write
// alike are printed both, without a word about names.
TEST(PrintedFilesTest, TakeNoHostNames) {
  ScratchDir dir;
  SectorImageBuilder disk;
  disk.add_file({.name = "LOAD", .status_flags = file_flags::program, .end_of_file_offset = 3},
                "ONE");
  disk.add_file({.name = "load", .status_flags = file_flags::program, .end_of_file_offset = 3},
                "TWO");
  write_file(dir / "CASES.V9", disk.build());

  ProgramResult result = run_unspool(dir, {"-p", "cases"});

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, "ONETWO");
  EXPECT_EQ(result.errors, "");
}

}  // namespace
}  // namespace ti::testing
