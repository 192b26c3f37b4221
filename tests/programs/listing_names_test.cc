// SPDX-License-Identifier: MIT
// What the built-in listing names, end to end with the built programs: names in
// capitals as the file layer opens and makes them (so the progress lines name what is
// really read and written), host names alike but for case listed once with the other
// named on the error stream, names that cannot be listed named there too, and an
// argument with a wildcard in its extension, whose images are opened under their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/small_images.h"

namespace ti::testing {
namespace {

// A sector image of one file of that name.
std::string image_of(const std::string& file) {
  SectorImageBuilder disk;
  disk.add_file({.name = file}, pattern_data(300, 1), 1);
  return disk.build();
}

enum class Tool { unspool, retrack };

struct NamesCase {
  std::string name;
  Tool tool = Tool::unspool;
  std::string arg;
  std::map<std::string, std::string> files{};
  std::string output{};  // after the start lines
  std::string errors{};
  int status = 0;
  std::vector<std::string> made{};  // every path the run adds
};

std::ostream& operator<<(std::ostream& out, const NamesCase& c) { return out << c.name; }

const NamesCase kCases[] = {
    {.name = "LowerCaseNameInCapitals", .arg = "ark1", .files = {{"ark1.v9", image_of("ARKFILE1T")}},
     .output = "Copying  ARK1.V9:ARKFILE1T > ARK1\\ARKFILE1.T\r\n",
     .made = {"ARK1/", "ARK1/ARKFILE1.T"}},
    {.name = "MixedCaseNamesThroughAPattern", .arg = "*", .files = {{"Ark2.V9", image_of("LOAD")},
                                                                     {"gAmEs.v9", image_of("RUN")}},
     .output = "Copying  ARK2.V9:LOAD > ARK2\\LOAD\r\nCopying  GAMES.V9:RUN > GAMES\\RUN\r\n",
     .made = {"ARK2/", "ARK2/LOAD", "GAMES/", "GAMES/RUN"}},
    {.name = "RetrackLowerCase", .tool = Tool::retrack, .arg = "*", .files = {{"games.dsk", empty_track_image()}},
     .output = "Converting  GAMES.DSK > GAMES.V9\r\n", .made = {"GAMES.V9"}},
    // Of names alike but for case, the one the file layer opens under the name in
    // capitals is listed: the smallest.
    {.name = "TwoNamesDifferingOnlyInCase", .arg = "*.v9",
     .files = {{"a.v9", image_of("SECOND")}, {"A.v9", image_of("FIRST")}},
     .output = "Copying  A.V9:FIRST > A\\FIRST\r\n",
     .errors = "unspool: \"a.v9\": left out: same name as \"A.v9\"\n", .status = 4,
     .made = {"A/", "A/FIRST"}},
    {.name = "ThreeNamesDifferingOnlyInCase", .tool = Tool::retrack, .arg = "x*",
     .files = {{"xy.dsk", empty_track_image()}, {"Xy.dsk", empty_track_image()}, {"xY.DSK", empty_track_image()}},
     .output = "Converting  XY.DSK > XY.V9\r\n",
     .errors = "retrack: \"xY.DSK\": left out: same name as \"Xy.dsk\"\n"
               "retrack: \"xy.dsk\": left out: same name as \"Xy.dsk\"\n",
     .status = 4, .made = {"XY.V9"}},
    {.name = "NamesThatCannotBeListed", .arg = "*.v9",
     .files = {{"ok.v9", image_of("LOAD")}, {"a\\b.v9", image_of("X")},
               {"c\x1a.v9", image_of("X")}, {"\"q.v9", image_of("X")}},
     .output = "Copying  OK.V9:LOAD > OK\\LOAD\r\n",
     .errors = "unspool: \"\"q.v9\": left out: cannot be listed\n"
               "unspool: \"a\\b.v9\": left out: cannot be listed\n"
               "unspool: \"c\\x1a.v9\": left out: cannot be listed\n",
     .status = 4, .made = {"OK/", "OK/LOAD"}},
    {.name = "OnlyNamesThatCannotBeListed", .tool = Tool::retrack, .arg = "*",
     .files = {{"a\\b.dsk", empty_track_image()}},
     .errors = "retrack: \"a\\b.dsk\": left out: cannot be listed\n"
               "retrack: *.DSK: nothing matched in the current directory\n",
     .status = 3},
    // A name that the name check would refuse is left out the same way, and the batch
    // goes on with the names after it.
    {.name = "NamesTheNameCheckRefuses", .arg = "*",
     .files = {{"plus+x.v9", image_of("X")}, {"z.v9", image_of("LOAD")}},
     .output = "Copying  Z.V9:LOAD > Z\\LOAD\r\n",
     .errors = "unspool: \"plus+x.v9\": left out: not a name the tools can open\n",
     .status = 4, .made = {"Z/", "Z/LOAD"}},
    {.name = "WildcardExtensionInRetrack", .tool = Tool::retrack, .arg = "*.ds?",
     .files = {{"games.dsk", empty_track_image()}, {"Other.DSX", empty_track_image()}},
     .output = "Converting  GAMES.DSK > GAMES.V9\r\nConverting  OTHER.DSX > OTHER.V9\r\n",
     .made = {"GAMES.V9", "OTHER.V9"}},
    {.name = "EveryNameInRetrack", .tool = Tool::retrack, .arg = "*.*",
     .files = {{"a.dsk", empty_track_image()}, {"b.pc99", empty_track_image()}},
     .output = "Converting  A.DSK > A.V9\r\nConverting  B.PC99 > B.V9\r\n",
     .made = {"A.V9", "B.V9"}},
    {.name = "EveryNameInUnspool", .arg = "*.*",
     .files = {{"one.v9", image_of("LOAD")}, {"two.img", image_of("RUN")}},
     .output = "Copying  ONE.V9:LOAD > ONE\\LOAD\r\nCopying  TWO.IMG:RUN > TWO\\RUN\r\n",
     .made = {"ONE/", "ONE/LOAD", "TWO/", "TWO/RUN"}},
    {.name = "QuestionMarkInTheExtension", .arg = "g*.v?",
     .files = {{"g1.v9", image_of("LOAD")}, {"g2.vx", image_of("RUN")}, {"h.v9", image_of("X")}},
     .output = "Copying  G1.V9:LOAD > G1\\LOAD\r\nCopying  G2.VX:RUN > G2\\RUN\r\n",
     .made = {"G1/", "G1/LOAD", "G2/", "G2/RUN"}},
};

class ListingNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(ListingNames, ShowWhatIsReadAndMade) {
  const NamesCase& c = GetParam();
  ScratchDir scratch;
  for (const auto& [name, bytes] : c.files) write_file(scratch / name, bytes);
  const std::vector<std::string> before = walk_tree(scratch.path());
  ProgramResult result =
      run_program({.program = c.tool == Tool::unspool ? unspool_binary() : retrack_binary(),
                   .args = {c.arg}, .directory = scratch.path()});
  const std::string& start = c.tool == Tool::unspool ? kUnspoolStart : kRetrackStart;
  EXPECT_EQ(result.output, start + c.output) << hex_dump(result.output);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exit_status, c.status);
  std::vector<std::string> added = paths_added(scratch.path(), before);
  std::vector<std::string> made = c.made;
  std::sort(made.begin(), made.end());
  EXPECT_EQ(added, made);
}

INSTANTIATE_TEST_SUITE_P(Names, ListingNames, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace ti::testing
