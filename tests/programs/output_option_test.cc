// SPDX-License-Identifier: MIT
// -o DIR / --output=DIR: every mode of both tools writes its outputs, and the listing
// file, into DIR and nothing into the current directory; a DIR that is not there is
// refused before anything runs. And a current directory that takes no file: the
// built-in listing is held in memory, so that the catalogue of a read-only directory's
// images is printed all the same. Read-only directories need a user whom the mode
// binds: the runs go through setpriv as nobody, which CI, running as root, can do.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti::testing {
namespace {

const std::string kSetpriv = "/usr/bin/setpriv";
const std::string kNobody = "65534";

std::string sector_image() {
  SectorImageBuilder disk(32, 8);
  disk.add_file({.name = "LOAD"}, pattern_data(300, 1), 1);
  disk.add_file({.name = "NOTES", .status_flags = 0x80, .records_per_sector = 3,
                 .record_length = 80, .level3_records = 1},
                std::string("\x05hello") + std::string(250, '\0'), 1);
  return disk.build();
}

std::string track_image() {
  return track_image_from_sectors(sector_image(), {Density::fm, CheckBytes::crc, {}});
}

std::set<std::string> tree(const std::string& root) {
  std::vector<std::string> paths = walk_tree(root);
  return {paths.begin(), paths.end()};
}

struct OutputCase {
  const char* name;
  bool unspool;
  std::vector<std::string> options;  // before the pattern; the output directory is OUT
  std::set<std::string> out;         // what OUT holds afterwards
  std::string errors{};              // the error stream (the start lines, for data alone)
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class OutputOptionTest : public ::testing::TestWithParam<OutputCase> {
 private:
  ComspecRemoved comspec_removed_;
};

// The images in IN, the run in WORK, the outputs in OUT: WORK stays empty.
TEST_P(OutputOptionTest, WritesIntoTheDirectoryAlone) {
  const OutputCase& c = GetParam();
  ScratchDir dir;
  for (const char* sub : {"IN", "WORK", "OUT"}) ASSERT_EQ(::mkdir((dir / sub).c_str(), 0755), 0);
  write_file(dir / "IN/GAMES.V9", sector_image());
  write_file(dir / "IN/GAMES.DSK", track_image());
  std::vector<std::string> args = c.options;
  args.push_back("../IN/GAMES");

  ProgramResult result =
      run_program({c.unspool ? unspool_binary() : retrack_binary(), args, dir / "WORK"});

  EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(tree(dir / "WORK"), std::set<std::string>{});
  EXPECT_EQ(tree(dir / "OUT"), c.out);
  EXPECT_EQ(tree(dir / "IN"), (std::set<std::string>{"GAMES.DSK", "GAMES.V9"}));
}

const std::set<std::string> kUnpacked{"GAMES/", "GAMES/LOAD", "GAMES/NOTES"};

const OutputCase kCases[] = {
    {"UnspoolJoinedShort", true, {"-o../OUT"}, kUnpacked},
    {"UnspoolShortThenValue", true, {"-o", "../OUT"}, kUnpacked},
    {"UnspoolLongWithEquals", true, {"--output=../OUT"}, kUnpacked},
    {"UnspoolLongThenValue", true, {"--output", "../OUT"}, kUnpacked},
    {"UnspoolTifiles", true, {"-to", "../OUT"}, kUnpacked},
    {"UnspoolPlain", true, {"--plain", "-o", "../OUT"}, kUnpacked},
    {"UnspoolList", true, {"-lo", "../OUT"}, {}},
    {"UnspoolListTsv", true, {"--list=tsv", "-o../OUT"}, {}, "\nUNSPOOL v1.00\n\n"},
    {"UnspoolPrint", true, {"-po", "../OUT"}, {}},
    {"UnspoolTrackImage", true, {"-o", "../OUT", "--"}, kUnpacked},
    {"Retrack", false, {"-o", "../OUT"}, {"GAMES.V9"}},
    {"RetrackWithMap", false, {"-mo../OUT"}, {"GAMES.V9"}},
};

INSTANTIATE_TEST_SUITE_P(Modes, OutputOptionTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A directory that is not there, or a file: a line names it, status 64, nothing runs.
TEST(OutputOptionRefusal, NamesTheDirectoryAndRunsNothing) {
  ScratchDir dir;
  write_file(dir / "GAMES.V9", sector_image());
  write_file(dir / "AFILE", "a file");
  for (const std::string& bad : {std::string("MISSING"), std::string("AFILE")}) {
    for (bool unspool : {true, false}) {
      ProgramResult result = run_program(
          {unspool ? unspool_binary() : retrack_binary(), {"-o", bad, "games"}, dir.path()});
      EXPECT_EQ(result.exit_status, 64) << bad;
      EXPECT_EQ(result.output, "") << bad;
      EXPECT_EQ(result.errors, std::string(unspool ? "unspool" : "retrack") + ": " + bad +
                                   ": no such directory; -o takes a directory that exists\n");
    }
  }
  EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"AFILE", "GAMES.V9"}));
}

// A directory whose name the tools cannot open files under: refused as well.
TEST(OutputOptionRefusal, NamesADirectoryOfAnUnusableName) {
  ScratchDir dir;
  write_file(dir / "GAMES.V9", sector_image());
  ASSERT_EQ(::mkdir((dir / "A+B").c_str(), 0755), 0);
  ProgramResult result = run_program({unspool_binary(), {"-o", "A+B", "games"}, dir.path()});
  EXPECT_EQ(result.exit_status, 64);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "unspool: A+B: holds '+', which no file name may hold\n");
  EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"A+B/", "GAMES.V9"}));
}

// Runs the tool as nobody in dir, which nobody may read but not write.
ProgramResult run_in_read_only(const ScratchDir& dir, const std::string& program,
                               std::vector<std::string> args) {
  EXPECT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  ProgramRun run{kSetpriv, {"--reuid=" + kNobody, "--regid=" + kNobody, "--clear-groups", program},
                 dir.path()};
  run.args.insert(run.args.end(), args.begin(), args.end());
  ProgramResult result = run_program(run);
  EXPECT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  return result;
}

// The catalogue of a sector image named .dsk, as most are, in a directory that takes no
// file: the listing is held in memory (for each extension tried), nothing is written,
// and the run ends as in any other directory.
TEST(ReadOnlyDirectory, IsCataloguedWithTheListingHeldInMemory) {
  ComspecRemoved comspec_removed;
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  write_file(dir / "games.dsk", sector_image());

  ProgramResult result = run_in_read_only(dir, unspool_binary(), {"-l", "games"});

  EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
  EXPECT_EQ(result.errors, "unspool: GAMES.V9: nothing matched; GAMES.DSK used instead\n");
  EXPECT_NE(result.output.find("Catalogue of GAMES.DSK"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("NOTES"), std::string::npos) << result.output;
  EXPECT_EQ(tree(dir.path()), std::set<std::string>{"games.dsk"});
}

}  // namespace
}  // namespace ti::testing
