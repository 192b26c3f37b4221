// SPDX-License-Identifier: MIT
// The command line as a Unix user types it, end to end with the built programs: several
// arguments (as a shell splits or expands them) are several patterns, each listed and
// processed by itself after one banner; the options -h/--help, -V/--version and "--";
// blank arguments; and the exit status 3 of an argument that matched nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/small_images.h"

namespace ti::testing {
namespace {

// Runs the built tools on small disk images and compares what comes back with a table of expected
// results. The helpers and constants up front build the expected console text and paths, and the
// rows of kCases combine them with arguments and input files. One parameterized test turns a row
// into a scratch directory, runs the tool there and checks output, exit status, error stream and
// the tree. The order of definitions matters: kCases copies the strings and maps above it when it
// is initialized, so what a row uses has to be defined before it.
const std::string kNothingMatched = "unspool: ARKK1.V9: nothing matched in the current directory\n";

// The count constructor is needed here, since a string made from a literal of NUL characters would
// end at the first one. The row that uses it expects the "not a V9T9 disk" line and status 2.
const std::string kNotAnImage(20, '\0');

// The base name goes in as given, so callers pass it in upper case, as the console shows it: ARK1
// gives "Copying  ARK1.V9:LOAD > ARK1\LOAD" and CR LF, even though the host file is ark1.v9.
std::string copied(const std::string& base) {
  return "Copying  " + base + ".V9:LOAD > " + base + "\\LOAD\r\n";
}

// 26 images, image00.v9 to image25.v9: as the shell expands *.v9, the joined names are
// far longer than the 124 characters of one listing command.
std::map<std::string, std::string> many_images() {
  std::map<std::string, std::string> files;
  // The leading zero keeps the map's text order equal to the number order (image02 before image10)
  // and keeps the number two characters wide, which the substr(5, 2) calls below depend on.
  for (int i = 0; i < 26; ++i) files["image" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".v9"] = one_file_sector_image();
  return files;
}

// Names come out in the map's sorted order. many_output walks the same map, so the expected lines
// follow the order of the arguments.
std::vector<std::string> many_names() {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : many_images()) names.push_back(name);
  return names;
}

std::string many_output() {
  std::string out;
  // Skips the five letters of "image" and takes the two digits: image07.v9 gives 07, hence
  // IMAGE07.
  for (const auto& [name, bytes] : many_images()) out += copied("IMAGE" + name.substr(5, 2));
  return out;
}

// Two paths for an image, the directory with a closing slash and the LOAD file in it, so 52 for
// the 26 images.
std::vector<std::string> many_made() {
  std::vector<std::string> made;
  for (const auto& [name, bytes] : many_images()) {
    std::string base = "IMAGE" + name.substr(5, 2);
    made.push_back(base + "/");
    made.push_back(base + "/LOAD");
  }
  return made;
}

// Compared byte for byte with the program's output, so any change of wording, spacing or line ends
// in the help has to be made here too. The banner comes first, whereas the version rows expect a
// single line without it.
const std::string kUnspoolHelp =
    kUnspoolStart +
    "Usage:  UNSPOOL filename[.v9 ]\r\n"
    "\r\n"
    "Unpacks V9T9 sector images of TI-99/4A disks into directories of files: each\r\n"
    "file of a disk becomes one host file, its 128-byte header and then its data.\r\n"
    "PC99 track images are read directly, as retrack reads them: unspool games.dsk\r\n"
    "Flux captures (SCP, MFI) are read directly too: unspool -l games.scp\r\n"
    "  -l, --list     print each disk's catalogue, write nothing: unspool -l games\r\n"
    "  --list=tsv     the catalogue as a table for scripts, alone on standard output\r\n"
    "  -n NAME, --name=NAME  only the files of that TI name (* and ? as in patterns;\r\n"
    "                 again for more names): unspool -n LOAD games\r\n"
    "  -p, --print    the plain contents of the files to standard output, nothing\r\n"
    "                 else: unspool -p -n README docs | less\r\n"
    "  -t, --tifiles  each file with the TIFILES header instead: unspool -t games\r\n"
    "  --plain        each file's contents alone (DIS/VAR records as lines of text,\r\n"
    "                 BASIC programs as LIST prints them): unspool --plain docs\r\n"
    "  -c, --check    say what is wrong with each disk's file system, write nothing:\r\n"
    "                 unspool -c games; with --list=tsv as one table\r\n"
    "Each argument is a file name or a wildcard pattern (* and ?), with or without\r\n"
    "an extension (default .V9), listed and processed by itself, in order.\r\n"
    "Output: a line per item on standard output, CR LF ended; what is written goes\r\n"
    "to the current directory. Options: -h, --help this text; -V, --version the\r\n"
    "version; -k, --keep-going pass over images of the wrong kind and go on;\r\n"
    "-o DIR, --output=DIR write into DIR (which must exist) instead;\r\n"
    "-- ends the options (a pattern may then begin with -).\r\n"
    "A line on the error stream says what happened: \"unspool: <what>: <cause>\".\r\n"
    "Exit status: 0 done, 1 a failure report, 2 an image of the wrong kind stopped\r\n"
    "the batch (or was passed over), 3 an argument matched no image, 4 done, with\r\n"
    "damage (the error stream says what was lost), 64 an unknown option. When\r\n"
    "several apply, the first of 1, 2, 3, 4 wins.\r\n";

// From "Each argument" to the end this is the text of kUnspoolHelp except for the default
// extension and the tool name in the sample error line. A change to the shared wording therefore
// belongs in both constants.
const std::string kRetrackHelp =
    kRetrackStart +
    "Usage:  RETRACK filename[.dsk]\r\n"
    "\r\n"
    "Converts PC99 track images and HFE images of TI-99/4A disks into V9T9 sector\r\n"
    "images of the same base name (.V9), the sectors found by their address marks.\r\n"
    "Flux captures (SCP, MFI) are read too, each sector from its best revolution.\r\n"
    "A damaged image costs only its damaged sectors, each one named; the run then\r\n"
    "ends with status 4 (done, with damage). -m, --map: a sector map of each image.\r\n"
    "--to=hfe, --to=pc99: any image (sector images too) written as NAME.HFE for\r\n"
    "floppy emulators or as a PC99 track image NAME.DTK instead.\r\n"
    "Each argument is a file name or a wildcard pattern (* and ?), with or without\r\n"
    "an extension (default .DSK), listed and processed by itself, in order.\r\n"
    "Output: a line per item on standard output, CR LF ended; what is written goes\r\n"
    "to the current directory. Options: -h, --help this text; -V, --version the\r\n"
    "version; -k, --keep-going pass over images of the wrong kind and go on;\r\n"
    "-o DIR, --output=DIR write into DIR (which must exist) instead;\r\n"
    "-- ends the options (a pattern may then begin with -).\r\n"
    "A line on the error stream says what happened: \"retrack: <what>: <cause>\".\r\n"
    "Exit status: 0 done, 1 a failure report, 2 an image of the wrong kind stopped\r\n"
    "the batch (or was passed over), 3 an argument matched no image, 4 done, with\r\n"
    "damage (the error stream says what was lost), 64 an unknown option. When\r\n"
    "several apply, the first of 1, 2, 3, 4 wins.\r\n";

enum class Tool { unspool, retrack };

// Rows are written with designated initializers, which must follow the order of declaration, so a
// member moved here breaks the rows that name it. A member left out keeps its default: unspool as
// the tool, status 0, an empty error stream and nothing added to the tree.
struct ArgumentsCase {
  std::string name;
  Tool tool = Tool::unspool;
  std::vector<std::string> args{};
  std::map<std::string, std::string> files{};  // before the run
  // Made before the run, so they don't count as added. The row with dir.v9 uses one to give a
  // pattern a match that is a directory, not an image.
  std::vector<std::string> directories{};
  std::string output{};                        // all of standard output, addresses masked
  int status = 0;
  // The error stream; when it does not end in a line end, it is the start of the one
  // line, which goes on in the host's own words (they differ between hosts).
  std::string errors{};
  // Directories end in a slash. The order is free, because the test sorts a copy before comparing.
  std::vector<std::string> made{};             // every path the run adds to the tree
};

// GoogleTest prints a parameter through this operator, so a failure shows the row's name, not the
// bytes of its images. It has to stay in the namespace of ArgumentsCase to be found.
std::ostream& operator<<(std::ostream& out, const ArgumentsCase& c) { return out << c.name; }

const std::map<std::string, std::string> kArks = {{"ark1.v9", one_file_sector_image()},
                                                  {"ark2.v9", one_file_sector_image()}};

// An argument that matches nothing lets the run go on (status 3, ARK2 still made), while a wrong
// image or a failure ends it, so later arguments leave nothing behind. With "ark2" and "ark*" ARK2
// is copied twice, giving three console lines but only four paths. In the length row 100 letters
// plus ".V9" make 103 characters, one over the limit of 102. kListing is expected to remain only
// in the row that fails on a directory.
const ArgumentsCase kCases[] = {
    {.name = "ManyExpandedNamesEachAPatternOfItsOwn", .args = many_names(),
     .files = many_images(), .output = kUnspoolStart + many_output(), .made = many_made()},
    {.name = "TwoNames", .args = {"ark1.v9", "ark2.v9"}, .files = kArks,
     .output = kUnspoolStart + copied("ARK1") + copied("ARK2"),
     .made = {"ARK1/", "ARK1/LOAD", "ARK2/", "ARK2/LOAD"}},
    {.name = "ANameAndAWildcard", .args = {"ark2", "ark*"}, .files = kArks,
     .output = kUnspoolStart + copied("ARK2") + copied("ARK1") + copied("ARK2"),
     .made = {"ARK1/", "ARK1/LOAD", "ARK2/", "ARK2/LOAD"}},
    {.name = "NothingMatchedBetweenTwoThatMatch", .args = {"ark1", "arkk1", "ark2"},
     .files = kArks, .output = kUnspoolStart + copied("ARK1") + copied("ARK2"), .status = 3,
     .errors = kNothingMatched, .made = {"ARK1/", "ARK1/LOAD", "ARK2/", "ARK2/LOAD"}},
    {.name = "NothingMatchedAlone", .args = {"arkk1"}, .files = kArks,
     .output = kUnspoolStart, .status = 3, .errors = kNothingMatched},
    {.name = "DoubleDashThenAPatternBeginningWithADash", .args = {"--", "-odd-"},
     .files = {{"-odd-.v9", one_file_sector_image()}}, .output = kUnspoolStart + copied("-ODD-"),
     .made = {"-ODD-/", "-ODD-/LOAD"}},
    {.name = "DoubleDashThenAnOptionIsAPattern", .args = {"--", "-h"},
     .files = {{"-h.v9", one_file_sector_image()}}, .output = kUnspoolStart + copied("-H"),
     .made = {"-H/", "-H/LOAD"}},
    {.name = "DoubleDashAloneIsNoArgument", .args = {"--"},
     .output = kUnspoolStart + "Usage:  UNSPOOL filename[.v9 ]\r\n\r\n"},
    {.name = "ShortHelp", .args = {"-h"}, .files = kArks, .output = kUnspoolHelp},
    {.name = "LongHelp", .args = {"--help"}, .files = kArks, .output = kUnspoolHelp},
    {.name = "HelpAmongPatterns", .args = {"ark1", "--help"}, .files = kArks,
     .output = kUnspoolHelp},
    {.name = "RetrackHelp", .tool = Tool::retrack, .args = {"--help"}, .output = kRetrackHelp},
    {.name = "ShortVersion", .args = {"-V"}, .files = kArks, .output = "unspool 1.0.0\r\n"},
    {.name = "LongVersion", .tool = Tool::retrack, .args = {"--version"},
     .output = "retrack 1.0.0\r\n"},
    {.name = "BlankArgumentsArePassedOver", .args = {"", "ark1", "   "}, .files = kArks,
     .output = kUnspoolStart + copied("ARK1"), .made = {"ARK1/", "ARK1/LOAD"}},
    {.name = "OnlyBlankArgumentsGiveTheUsage", .args = {"", "  "}, .files = kArks,
     .output = kUnspoolStart + "Usage:  UNSPOOL filename[.v9 ]\r\n\r\n"},
    {.name = "ASingleArgumentKeepsItsBlanks", .args = {"  my disk"},
     .files = {{"MY DISK.V9", one_file_sector_image()}}, .output = kUnspoolStart + copied("MY DISK"),
     .made = {"MY DISK/", "MY DISK/LOAD"}},
    {.name = "RetrackTwoNames", .tool = Tool::retrack, .args = {"r1", "r2.dsk"},
     .files = {{"r1.dsk", empty_track_image()}, {"R2.DSK", empty_track_image()}},
     .output = kRetrackStart + "Converting  R1.DSK > R1.V9\r\nConverting  R2.DSK > R2.V9\r\n",
     .made = {"R1.V9", "R2.V9"}},
    {.name = "AStopEndsTheWholeRun", .args = {"bad", "ark1"},
     .files = {{"bad.v9", kNotAnImage}, {"ark1.v9", one_file_sector_image()}},
     .output = kUnspoolStart + "BAD.V9 is not a V9T9 disk.\r\n", .status = 2},
    {.name = "AFailureEndsTheWholeRun", .args = {"ark1", "dir", "ark2"}, .files = kArks,
     .directories = {"dir.v9"},
     .output = kUnspoolStart + copied("ARK1") +
               "\r\nPath/File access error in line 0 of module UNSPOOL  at address ####:####\r\n",
     .status = 1, .errors = "unspool: DIR.V9: ",
     .made = {"ARK1/", "ARK1/LOAD", kListing}},
    {.name = "TheLengthLimitHoldsForEachArgument", .args = {"ark1", std::string(100, 'a'), "ark2"},
     .files = kArks,
     .output = kUnspoolStart + copied("ARK1") +
               "\r\nIllegal function call in line 0 of module UNSPOOL  at address ####:####\r\n",
     .status = 1,
     .errors = "unspool: the pattern: is 103 characters; at most 102 fit the listing command\n",
     .made = {"ARK1/", "ARK1/LOAD"}},
};

class SeveralArguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(SeveralArguments, GiveTheConsoleTheTreeAndTheStatus) {
  const ArgumentsCase& c = GetParam();
  ScratchDir scratch;
  for (const auto& d : c.directories) std::filesystem::create_directories(scratch / d);
  for (const auto& [name, bytes] : c.files) write_file(scratch / name, bytes);
  // Taken after the inputs are written and before the program starts, so the later difference
  // holds only what the run added.
  const std::vector<std::string> before = walk_tree(scratch.path());

  ProgramResult result =
      run_program({.program = c.tool == Tool::unspool ? unspool_binary() : retrack_binary(),
                   .args = c.args, .directory = scratch.path()});

  // The address in a failure report is masked before comparing, as the rows hold ####:#### in its
  // place. The dump shows the unmasked output, where CR and LF can be told apart.
  EXPECT_EQ(masked_address(result.output), c.output) << hex_dump(result.output);
  EXPECT_EQ(result.exit_status, c.status);
  // The empty test must come first, since back() on an empty string is undefined. An empty
  // expectation means that nothing at all may appear on the error stream.
  if (c.errors.empty() || c.errors.back() == '\n') {
    EXPECT_EQ(result.errors, c.errors);
  } else {
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(result.errors.rfind(c.errors, 0), 0u) << result.errors;
    // The first line end must also be the last character, which means exactly one complete line.
    // An empty stream would pass here, as npos equals 0 - 1, but it has already failed the prefix
    // test above.
    EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
  }
  std::vector<std::string> added = paths_added(scratch.path(), before);
  std::vector<std::string> made = c.made;
  // Rows list paths in the order that reads best, and c is const, hence the sorted copy.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(added, made);
  // The list of additions can't show an input that was deleted or renamed, so the paths from
  // before the run are looked up again. Their contents are not compared.
  for (const std::string& path : before) EXPECT_TRUE(exists(scratch / path)) << path;
}

// The row's name becomes the last part of the test name, as in
// GiveTheConsoleTheTreeAndTheStatus/TwoNames. GoogleTest requires these names to be unique and
// made of letters, digits and underscores, so a new row can't use blanks or dashes in its name.
INSTANTIATE_TEST_SUITE_P(CommandLines, SeveralArguments, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace ti::testing
