// SPDX-License-Identifier: MIT
// The batch front end end to end: the built programs run in a scratch directory, with
// the built-in interpreter or a stand-in interpreter named by COMSPEC (the key prompt on
// a pseudo-terminal is in key_prompt_test.cc).
//
// POSIX only (left out of the Windows build in tests/CMakeLists.txt): shell scripts
// stand in for the interpreter.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/small_images.h"

namespace ti::testing {
namespace {

std::string address_of(const std::string& output) {
  std::smatch m;
  static const std::regex address(" at address ([0-9A-F]{4}:[0-9A-F]{4})\r\n");
  return std::regex_search(output, m, address) ? m[1].str() : std::string();
}

// A stand-in for the command interpreter: it records its arguments, one a line, prints
// what it is to say on the console it shares with the program, and writes the listing
// that the case gives it (or none). With read_only, it clears the listing file's write
// bits.
std::string interpreter_script(const std::optional<std::string>& listing, bool read_only = false,
                               const std::string& says = "") {
  std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > args.txt\n";
  if (!says.empty()) script += "printf '" + says + "'\n";
  if (listing) script += "printf '" + *listing + "' > '" + kListing + "'\n";
  if (read_only) script += "chmod 444 '" + kListing + "'\n";
  return script;
}

// Puts the stand-in script into the scratch directory and names it in COMSPEC; it is
// started by its full path, straight from COMSPEC.
void use_stand_in(ProgramRun& run, const ScratchDir& scratch, const std::string& script) {
  write_script(scratch / "bin-interpreter", script);
  run.environment["COMSPEC"] = scratch / "bin-interpreter";
}

std::string sector_image() { return SectorImageBuilder().build(); }
const std::string kNotAnImage(20, '\0');

enum class Tool { unspool, retrack };

struct FrontEndCase {
  const char* what = "";
  Tool tool = Tool::unspool;
  std::vector<std::string> args = {};
  std::map<std::string, std::string> files = {};  // created before the run
  std::vector<std::string> directories = {};      // likewise
  // COMSPEC: a stand-in interpreter; its listing (printf format) or nothing written.
  bool stand_in = false;
  std::optional<std::string> stand_in_listing = {};
  bool stand_in_read_only = false;  // the stand-in leaves its listing read-only
  std::string stand_in_says = {};  // printed by the stand-in (printf format)
  std::optional<std::string> comspec = {};  // COMSPEC set to this path instead
  // Expected:
  std::string output = {};  // after the start lines; addresses masked
  int status = 0;
  std::optional<std::string> listing_left = {};  // the listing file's bytes, if left
  // The error stream: what the report and the console do not say (the object and the
  // cause of a failure, a pattern that matched nothing).
  std::string errors = {};
  std::optional<std::string> interpreter_args = {};
  bool touches_nothing = false;  // no file created, changed or deleted
  std::vector<std::string> made = {};  // paths that exist afterwards
};

// Nothing matched: the pattern looked for and the directory, on the error stream.
std::string nothing_matched(const std::string& program, const std::string& pattern) {
  return program + ": " + pattern + ": nothing matched in the current directory\n";
}

void PrintTo(const FrontEndCase& c, std::ostream* os) { *os << c.what; }

const std::string kUsageUnspool = "Usage:  UNSPOOL filename[.v9 ]\r\n\r\n";
const std::string kUsageRetrack = "Usage:  RETRACK filename[.dsk]\r\n\r\n";

const FrontEndCase kCases[] = {
    {.what = "usage: no argument", .tool = Tool::unspool, .args = {},
     .stand_in = true, .stand_in_listing = "X.V9\\r\\n", .output = kUsageUnspool,
     .touches_nothing = true},
    {.what = "usage: only blanks", .tool = Tool::retrack, .args = {"  ", " "},
     .stand_in = true, .stand_in_listing = "X.DSK\\r\\n", .output = kUsageRetrack,
     .touches_nothing = true},
    {.what = "usage: an empty argument", .tool = Tool::retrack, .args = {""},
     .output = kUsageRetrack, .touches_nothing = true},
    {.what = "an empty listing: nothing after the start lines, status 3", .tool = Tool::unspool,
     .args = {"nothing"}, .status = 3, .errors = nothing_matched("unspool", "NOTHING.V9")},
    {.what = "an empty listing in retrack", .tool = Tool::retrack, .args = {"*"}, .status = 3,
     .errors = nothing_matched("retrack", "*.DSK")},
    {.what = "an existing listing file is replaced", .tool = Tool::unspool, .args = {"nothing"},
     .files = {{kListing, "GARBAGE\r\n"}}, .status = 3,
     .errors = nothing_matched("unspool", "NOTHING.V9")},
    {.what = "a normal run deletes the listing file", .tool = Tool::unspool, .args = {"x"},
     .files = {{"x.v9", sector_image()}}},
    {.what = "stop: an image of the wrong kind", .tool = Tool::unspool, .args = {"x"},
     .files = {{"X.V9", kNotAnImage}}, .output = "X.V9 is not a V9T9 disk.\r\n", .status = 2},
    {.what = "stop: no further image is handed on", .tool = Tool::unspool, .args = {"*"},
     .files = {{"A.V9", kNotAnImage}, {"B.V9", kNotAnImage}},
     .output = "A.V9 is not a V9T9 disk.\r\n", .status = 2},
    {.what = "an image in the argument's directory, named as listed + the extension",
     .tool = Tool::unspool, .args = {"sub/*.v9"},
     .files = {{"sub/x.v9", kNotAnImage}}, .directories = {"sub"},
     .output = "X.V9 is not a V9T9 disk.\r\n", .status = 2},
    {.what = "a listed directory fails at line 0; the listing stays", .tool = Tool::unspool,
     .args = {"x"}, .directories = {"X.V9"},
     .output = "\r\nPath/File access error in line 0 of module UNSPOOL  at address ####:####\r\n",
     .status = 1, .listing_left = "X.V9\r\n", .errors = "unspool: X.V9: Is a directory\n"},
    {.what = "a failure after an extracted image is at line 0 again", .tool = Tool::unspool,
     .args = {"*.v9"}, .files = {{"A.V9", sector_image()}}, .directories = {"B.V9"},
     .output = "\r\nPath/File access error in line 0 of module UNSPOOL  at address ####:####\r\n",
     .status = 1, .listing_left = "A.V9\r\nB.V9\r\n",
     .errors = "unspool: B.V9: Is a directory\n"},
    // An interpreter's listing keeps the case of the names: the output named from one in
    // lower case is the image itself in another case, refused all the same.
    {.what = "retrack --to=hfe: a listed name in lower case is not replaced by its output",
     .tool = Tool::retrack, .args = {"--to=hfe", "games.*"}, .files = {{"games.hfe", kNotAnImage}},
     .stand_in = true, .stand_in_listing = "games.hfe\\r\\n",
     .output = "Converting  games.hfe > games.HFE\r\n", .status = 4,
     .errors = "retrack: games.hfe: not converted: games.HFE would replace the image itself\n",
     .interpreter_args = "2\n/C\nDIR /B GAMES.* > ~~~~~~~~.~~~\n"},
    {.what = "the stand-in interpreter gets /C and the command", .tool = Tool::unspool,
     .args = {"x"}, .files = {{"X.V9", kNotAnImage}}, .stand_in = true,
     .stand_in_listing = "X.V9\\r\\n", .output = "X.V9 is not a V9T9 disk.\r\n", .status = 2,
     .interpreter_args = "2\n/C\nDIR /B X.V9 > ~~~~~~~~.~~~\n"},
    {.what = "the pattern reaches the interpreter as it is", .tool = Tool::retrack,
     .args = {"../Disks/*.dsk"}, .stand_in = true,
     .stand_in_listing = "", .status = 3,
     .errors = "retrack: ../DISKS/*.DSK: nothing matched in ../DISKS/\n",
     .interpreter_args = "2\n/C\nDIR /B ../DISKS/*.DSK > ~~~~~~~~.~~~\n"},
    {.what = "blanks inside an argument stay in it, quoted for the interpreter",
     .tool = Tool::unspool, .args = {"my disk.v9"}, .stand_in = true, .stand_in_listing = "",
     .status = 3, .errors = "unspool: MY DISK.V9: nothing matched in the current directory\n",
     .interpreter_args = "2\n/C\nDIR /B \"MY DISK.V9\" > ~~~~~~~~.~~~\n"},
    {.what = "a directory that the pattern names is no listing of images",
     .tool = Tool::unspool, .args = {"games"}, .files = {{"ARK1.V9", sector_image()}},
     .directories = {"GAMES.V9"}, .stand_in = true, .stand_in_listing = "ARK1.V9\\r\\n",
     .output = "\r\nPath/File access error in line 0 of module UNSPOOL  at address ####:####\r\n",
     .status = 1, .listing_left = "ARK1.V9\r\n", .errors = "unspool: GAMES.V9: Is a directory\n",
     .interpreter_args = "2\n/C\nDIR /B GAMES.V9 > ~~~~~~~~.~~~\n"},
    {.what = "an interpreter that writes no listing: file not found", .tool = Tool::unspool,
     .args = {"x"}, .stand_in = true,
     .output = "\r\nFile not found in line 0 of module UNSPOOL  at address ####:####\r\n",
     .status = 1,
     .errors = "unspool: the current directory: the command interpreter wrote no listing "
               "file ~~~~~~~~.~~~ here (No such file or directory); give -o DIR for a "
               "directory that can take it\n",
     .interpreter_args = "2\n/C\nDIR /B X.V9 > ~~~~~~~~.~~~\n"},
    {.what = "the start lines reach the console before the interpreter prints",
     .tool = Tool::unspool, .args = {"x"}, .files = {{"X.V9", kNotAnImage}}, .stand_in = true,
     .stand_in_listing = "X.V9\\r\\n", .stand_in_says = "LISTED BY THE INTERPRETER\\r\\n",
     .output = "LISTED BY THE INTERPRETER\r\nX.V9 is not a V9T9 disk.\r\n", .status = 2,
     .interpreter_args = "2\n/C\nDIR /B X.V9 > ~~~~~~~~.~~~\n"},
    {.what = "a listed name is opened under the argument's extension", .tool = Tool::unspool,
     .args = {"x"}, .files = {{"X.V9", kNotAnImage}}, .stand_in = true,
     .stand_in_listing = "X.DAT\\r\\n", .output = "X.V9 is not a V9T9 disk.\r\n", .status = 2,
     .interpreter_args = "2\n/C\nDIR /B X.V9 > ~~~~~~~~.~~~\n"},
    {.what = "an empty listed line is an empty base name", .tool = Tool::unspool, .args = {"x"},
     .files = {{".V9", kNotAnImage}}, .stand_in = true, .stand_in_listing = "\\r\\n",
     .output = ".V9 is not a V9T9 disk.\r\n", .status = 2,
     .interpreter_args = "2\n/C\nDIR /B X.V9 > ~~~~~~~~.~~~\n"},
    {.what = "a comma in a listed line gives two names", .tool = Tool::unspool, .args = {"x"},
     .files = {{"A.V9", sector_image()}, {"B.V9", kNotAnImage}}, .stand_in = true,
     .stand_in_listing = "A.V9,B.V9\\r\\n", .output = "B.V9 is not a V9T9 disk.\r\n",
     .status = 2, .interpreter_args = "2\n/C\nDIR /B X.V9 > ~~~~~~~~.~~~\n", .made = {"A/"}},
    {.what = "blanks after the last line end: 62 after every name", .tool = Tool::unspool,
     .args = {"x"}, .files = {{"A.V9", sector_image()}}, .stand_in = true,
     .stand_in_listing = "A.V9\\r\\n  ",
     .output = "\r\nInput past end of file in line 0 of module UNSPOOL  at address ####:####\r\n",
     .status = 1, .listing_left = "A.V9\r\n  ",
     .interpreter_args = "2\n/C\nDIR /B X.V9 > ~~~~~~~~.~~~\n", .made = {"A/"}},
    {.what = "a wildcard in the extension: each image under its own extension",
     .tool = Tool::unspool, .args = {"games.v*"}, .files = {{"games.v9", kNotAnImage}},
     .output = "GAMES.V9 is not a V9T9 disk.\r\n", .status = 2},
    // A read-only listing file is never deleted: unspool passes that over and keeps it,
    // retrack reports it.
    {.what = "a read-only listing file stays", .tool = Tool::unspool, .args = {"x"},
     .files = {{"X.V9", sector_image()}}, .stand_in = true, .stand_in_listing = "X.V9\\r\\n",
     .stand_in_read_only = true, .listing_left = "X.V9\r\n",
     .interpreter_args = "2\n/C\nDIR /B X.V9 > ~~~~~~~~.~~~\n", .made = {"X/"}},
    {.what = "a read-only listing file is reported by retrack", .tool = Tool::retrack,
     .args = {"x"}, .files = {{"X.DSK", empty_track_image(18)}}, .stand_in = true,
     .stand_in_listing = "X.DSK\\r\\n", .stand_in_read_only = true,
     .output = "Converting  X.DSK > X.V9\r\n"
               "\r\nPath/File access error in module RETRACK  at address ####:####\r\n",
     .status = 1, .listing_left = "X.DSK\r\n",
     .errors = "retrack: ~~~~~~~~.~~~: is read-only; make it writable or remove it\n",
     .interpreter_args = "2\n/C\nDIR /B X.DSK > ~~~~~~~~.~~~\n", .made = {"X.V9"}},
    {.what = "COMSPEC names a missing program", .tool = Tool::unspool, .args = {"x"},
     .comspec = "/nonexistent/interpreter",
     .output = "\r\nIllegal function call in line 0 of module UNSPOOL  at address ####:####\r\n",
     .status = 1,
     .errors = "unspool: /nonexistent/interpreter: the command interpreter (COMSPEC) cannot be "
               "started (No such file or directory)\n"},
    {.what = "COMSPEC names a missing program, in retrack", .tool = Tool::retrack, .args = {"x"},
     .comspec = "/nonexistent/interpreter",
     .output = "\r\nIllegal function call in module RETRACK  at address ####:####\r\n", .status = 1,
     .errors = "retrack: /nonexistent/interpreter: the command interpreter (COMSPEC) cannot be "
               "started (No such file or directory)\n"},
    {.what = "a pipe character never reaches the interpreter", .tool = Tool::unspool,
     .args = {"x|touch pwned"}, .stand_in = true, .stand_in_listing = "X.V9\\r\\n",
     .output = "\r\nBad file name in line 0 of module UNSPOOL  at address ####:####\r\n",
     .status = 1, .errors = "unspool: X|TOUCH PWNED.V9: holds '|', which no file name may hold\n"},
    {.what = "a listing command over 124 characters is not run", .tool = Tool::retrack,
     .args = {std::string(99, 'a')}, .stand_in = true, .stand_in_listing = "X.DSK\\r\\n",
     .output = "\r\nIllegal function call in module RETRACK  at address ####:####\r\n", .status = 1,
     .errors = "retrack: the pattern: is 103 characters; at most 102 fit the listing command\n"},
};

class FrontEndTest : public ::testing::TestWithParam<FrontEndCase> {};

TEST_P(FrontEndTest, RunsTheBatch) {
  const FrontEndCase& c = GetParam();
  ScratchDir scratch;
  for (const auto& d : c.directories) std::filesystem::create_directories(scratch / d);
  for (const auto& [name, bytes] : c.files) write_file(scratch / name, bytes);

  ProgramRun run;
  run.program = c.tool == Tool::unspool ? unspool_binary() : retrack_binary();
  run.args = c.args;
  run.directory = scratch.path();
  if (c.stand_in)
    use_stand_in(run, scratch,
                 interpreter_script(c.stand_in_listing, c.stand_in_read_only, c.stand_in_says));
  if (c.comspec) run.environment["COMSPEC"] = *c.comspec;
  const std::vector<std::string> before = walk_tree(scratch.path());

  ProgramResult result = run_program(run);

  const std::string& start = c.tool == Tool::unspool ? kUnspoolStart : kRetrackStart;
  EXPECT_EQ(masked_address(result.output), start + c.output) << hex_dump(result.output);
  EXPECT_EQ(result.exit_status, c.status);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(exists(scratch / kListing), c.listing_left.has_value());
  if (c.listing_left) {
    EXPECT_EQ(read_file(scratch / kListing), *c.listing_left);
  }
  if (c.interpreter_args) {
    EXPECT_EQ(read_file(scratch / "args.txt"), *c.interpreter_args);
  } else {
    EXPECT_FALSE(exists(scratch / "args.txt")) << "the interpreter was not to be started";
  }
  for (const auto& path : c.made) EXPECT_TRUE(exists(scratch / path)) << path;
  if (c.touches_nothing) {
    EXPECT_EQ(walk_tree(scratch.path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, FrontEndTest, ::testing::ValuesIn(kCases));

// Each failing operation has its own code location, so a report points at its step.
TEST(FrontEndReport, DifferentStepsGiveDifferentAddresses) {
  std::vector<std::string> addresses;
  auto failing_run = [&](const std::vector<std::string>& directories,
                         const std::optional<std::string>& comspec, const std::string& script) {
    ScratchDir scratch;
    for (const auto& d : directories) std::filesystem::create_directories(scratch / d);
    ProgramRun run{unspool_binary(), {"x"}, scratch.path(), {}};
    if (!script.empty()) use_stand_in(run, scratch, script);
    if (comspec) run.environment["COMSPEC"] = *comspec;
    ProgramResult result = run_program(run);
    EXPECT_EQ(result.exit_status, 1) << result.output;
    addresses.push_back(address_of(result.output));
  };
  failing_run({"X.V9"}, std::nullopt, "");                              // opening the image
  failing_run({}, "/nonexistent/interpreter", "");                      // the listing command
  failing_run({}, std::nullopt, interpreter_script(std::nullopt));      // opening the listing
  failing_run({}, std::nullopt, interpreter_script("  "));              // reading a name
  std::set<std::string> distinct(addresses.begin(), addresses.end());
  EXPECT_EQ(distinct.size(), addresses.size()) << ::testing::PrintToString(addresses);
  EXPECT_EQ(distinct.count(""), 0u) << "every report has an address";
}

// The built-in interpreter removes the old listing file and creates a new one, so a
// link of that name cannot make it write elsewhere.
TEST(FrontEndListing, AnOldListingLinkIsNotFollowed) {
  ScratchDir scratch;
  std::filesystem::create_directories(scratch / "elsewhere");
  write_file(scratch / "elsewhere/precious", "KEEP");
  std::filesystem::create_symlink(scratch / "elsewhere/precious", scratch / kListing);
  ProgramResult result = run_program({unspool_binary(), {"nothing"}, scratch.path(), {}});
  EXPECT_EQ(result.output, kUnspoolStart);
  EXPECT_EQ(result.errors, nothing_matched("unspool", "NOTHING.V9"));
  EXPECT_EQ(result.exit_status, 3);
  EXPECT_EQ(read_file(scratch / "elsewhere/precious"), "KEEP");
  EXPECT_FALSE(exists(scratch / kListing));
}

}  // namespace
}  // namespace ti::testing
