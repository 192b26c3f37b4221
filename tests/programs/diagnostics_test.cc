// SPDX-License-Identifier: MIT
// What the programs say on the error stream, end to end: the object and the cause after
// a failure, a pattern that matched nothing, an image of the other kind (and -k), a
// truncated image, TI names that meet in one host name, unknown options, the file-size
// limit, and the wait for another run's directory lock. Standard output stays the
// system's console byte for byte in every case.
//
// POSIX only (left out of the Windows build in tests/CMakeLists.txt): setrlimit, flock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/small_images.h"
#include "tests/fixtures/track_image_builder.h"

extern char** environ;

namespace ti::testing {
namespace {

enum class Tool { unspool, retrack };

// Ten TI files whose names meet in pairs in five host names: "load" and "LOAD", "A.B"
// and "A" 0xAE "B", "CON" and "CON_", "x y" and "X" 0xA0 "Y", "ABCDEFGH.I" and
// "ABCDEFGH" 0xAE "I" (a split name).
std::string colliding_image() {
  SectorImageBuilder disk;
  unsigned seed = 1;
  for (const char* name : {"load", "LOAD", "A.B", "A\xAE" "B", "CON", "CON_", "x y", "X\xA0Y",
                           "ABCDEFGH.I", "ABCDEFGH\xAEI"})
    disk.add_file({.name = name}, pattern_data(300, seed++), 1);
  return disk.build();
}

const std::string kNotAnImage(20, '\0');

std::string copying(const std::string& image, const std::string& ti, const std::string& host) {
  return "Copying  " + image + ":" + ti + " > " + host + "\r\n";
}

// A sector image of 40 sectors of which the image keeps only 20; its one file lies in
// sectors 10-29.
std::string truncated_image() {
  SectorImageBuilder disk(40, 9);
  disk.sector_data(10, pattern_data(20 * 256, 3));
  disk.descriptor(2, {.name = "BIG", .chain = {{10, 19}}}).index_entry(2);
  return disk.build().substr(0, 20 * 256);
}

struct DiagnosticCase {
  const char* name;
  Tool tool = Tool::unspool;
  std::vector<std::string> args = {};
  std::map<std::string, std::string> files = {};
  std::string output = {};  // after the start lines
  std::string errors = {};
  int status = 0;
  std::vector<std::string> made = {};
};

const DiagnosticCase kCases[] = {
    // Nothing matched: the pattern and the directory, and an image of the same base name
    // with another extension, with how to give it.
    {.name = "NothingMatchedButAnotherExtensionIsHere", .args = {"ark1"},
     .files = {{"ark1.img", one_file_sector_image()}},
     .errors = "unspool: ARK1.V9: nothing matched in the current directory; ARK1.IMG is here: "
               "give the extension, as in unspool ark1.img\n",
     .status = 3},
    // A V9T9 sector image named .dsk, as most on the net are: found without the
    // extension, with a line that says which one was used; a track image too.
    {.name = "DskFoundWithoutItsExtension", .args = {"ark1"},
     .files = {{"ark1.dsk", one_file_sector_image()}},
     .output = copying("ARK1.DSK", "LOAD", "ARK1\\LOAD"),
     .errors = "unspool: ARK1.V9: nothing matched; ARK1.DSK used instead\n"},
    // .DSK is tried first: an HFE file of the same base name is not looked at.
    {.name = "DskTriedBeforeHfe", .args = {"ark1"},
     .files = {{"ark1.dsk", one_file_sector_image()}, {"ark1.hfe", "no HFE image"}},
     .output = copying("ARK1.DSK", "LOAD", "ARK1\\LOAD"),
     .errors = "unspool: ARK1.V9: nothing matched; ARK1.DSK used instead\n"},
    {.name = "DskFoundForAWildcard", .args = {"ark*"},
     .files = {{"ark1.dsk", one_file_sector_image()}, {"ark2.dsk", empty_track_image()}},
     .output = copying("ARK1.DSK", "LOAD", "ARK1\\LOAD"),
     .errors = "unspool: ARK*.V9: nothing matched; ARK*.DSK used instead\n"},
    // An argument with an extension of its own is taken as it is.
    {.name = "OwnExtensionIsNotReplaced", .args = {"ark1.v9"},
     .files = {{"ark1.dsk", one_file_sector_image()}},
     .errors = "unspool: ARK1.V9: nothing matched in the current directory; ARK1.DSK is here: "
               "give the extension, as in unspool ark1.dsk\n",
     .status = 3},
    {.name = "NothingMatchedWithAWildcard", .tool = Tool::retrack, .args = {"*"},
     .files = {{"a.pc99", empty_track_image()}},
     .errors = "retrack: *.DSK: nothing matched in the current directory; A.PC99 is here: give "
               "the extension, as in retrack '*.pc99'\n",
     .status = 3},
    // In another directory: the example keeps the directory, with or without wildcards.
    {.name = "NothingMatchedInADirectory", .args = {"sub/ark1"},
     .files = {{"sub/ark1.img", one_file_sector_image()}},
     .errors = "unspool: SUB/ARK1.V9: nothing matched in SUB/; ARK1.IMG is here: give the "
               "extension, as in unspool sub/ark1.img\n",
     .status = 3},
    {.name = "NothingMatchedInADirectoryWithAWildcard", .tool = Tool::retrack,
     .args = {"sub/a*"}, .files = {{"sub/ark1.img", one_file_sector_image()}},
     .errors = "retrack: SUB/A*.DSK: nothing matched in SUB/; ARK1.IMG is here: give the "
               "extension, as in retrack 'sub/a*.img'\n",
     .status = 3},
    // An image of the other kind: the system's line, then which tool it needs (unspool
    // reads a PC99 track image of a TI disk itself).
    {.name = "RetrackGivenASectorImage", .tool = Tool::retrack, .args = {"a.img"},
     .files = {{"a.img", one_file_sector_image()}},
     .output = "Converting  A.IMG > A.V9\r\nA.IMG is not a PC99 disk.\r\n",
     .errors = "retrack: A.IMG: is a V9T9 sector image already: unpack it with unspool\n",
     .status = 2, .made = {"a.img"}},
    // A sector image without a byte that looks like a data mark ends retrack's scan with
    // the report; the line after it says what the image is.
    {.name = "RetrackRunsOutOfDataInASectorImage", .tool = Tool::retrack, .args = {"plain.v9"},
     .files = {{"plain.v9", SectorImageBuilder(360, 9).build()}},
     .output = "Converting  PLAIN.V9 > PLAIN.V9\r\n"
               "\r\nIllegal function call in module RETRACK  at address ####:####\r\n",
     .errors = "retrack: PLAIN.V9: is a V9T9 sector image already; unpack it with unspool\n",
     .status = 1, .made = {"plain.v9"}},
    // -k passes over it and goes on; the run still ends with status 2.
    {.name = "UnspoolKeepsGoing", .args = {"-k", "*.dsk"},
     .files = {{"a.dsk", kNotAnImage}, {"b.dsk", one_file_sector_image()}},
     .output = "A.DSK is not a V9T9 disk.\r\n" + copying("B.DSK", "LOAD", "B\\LOAD"),
     .status = 2, .made = {"B/LOAD"}},
    {.name = "RetrackKeepsGoing", .tool = Tool::retrack, .args = {"--keep-going", "*.img"},
     .files = {{"a.img", one_file_sector_image()}, {"b.img", empty_track_image()}},
     .output = "Converting  A.IMG > A.V9\r\nA.IMG is not a PC99 disk.\r\n"
               "Converting  B.IMG > B.V9\r\n",
     .errors = "retrack: A.IMG: is a V9T9 sector image already: unpack it with unspool\n",
     .status = 2, .made = {"B.V9"}},
    {.name = "KeepGoingOverSeveralArguments", .args = {"-k", "a.dsk", "b.dsk"},
     .files = {{"a.dsk", kNotAnImage}, {"b.dsk", one_file_sector_image()}},
     .output = "A.DSK is not a V9T9 disk.\r\n" + copying("B.DSK", "LOAD", "B\\LOAD"),
     .status = 2, .made = {"B/LOAD"}},
    // A truncated image: the image and the file cut short, by how much; status 4.
    {.name = "TruncatedSectorImage", .args = {"cut"}, .files = {{"cut.v9", truncated_image()}},
     .output = copying("CUT.V9", "BIG", "CUT\\BIG"),
     .errors = "unspool: CUT.V9: the image is cut short: 5120 bytes, where its volume "
               "information block gives 40 sectors (10240 bytes)\n"
               "unspool: CUT.V9:BIG: cut short by 2560 bytes: the image ends before its data\n",
     .status = 4, .made = {"CUT/BIG"}},
    // TI names that meet in one host name: the later file gets a name of its own, shown
    // in its progress line; status 4.
    {.name = "NamesThatMeetInOneHostName", .args = {"coll"},
     .files = {{"coll.v9", colliding_image()}},
     .output = copying("COLL.V9", "load", "COLL\\load") +
               copying("COLL.V9", "LOAD", "COLL\\LOAD~1") +
               copying("COLL.V9", "A.B", "COLL\\A\xAE" "B") +
               copying("COLL.V9", "A\xAE" "B", "COLL\\A\xAE" "B~1") +
               copying("COLL.V9", "CON", "COLL\\CON_") +
               copying("COLL.V9", "CON_", "COLL\\CON_~1") +
               copying("COLL.V9", "x y", "COLL\\x\xA0y") +
               copying("COLL.V9", "X\xA0Y", "COLL\\X\xA0Y~1") +
               copying("COLL.V9", "ABCDEFGH.I", "COLL\\ABCDEFGH.\xAEI") +
               copying("COLL.V9", "ABCDEFGH\xAEI", "COLL\\ABCDEF~1.\xAEI"),
     .errors = "unspool: COLL.V9:LOAD: written as COLL\\LOAD~1, since COLL.V9:load took COLL\\LOAD\n"
               "unspool: COLL.V9:A\\xAEB: written as COLL\\A\\xAEB~1, since COLL.V9:A.B took "
               "COLL\\A\\xAEB\n"
               "unspool: COLL.V9:CON_: written as COLL\\CON_~1, since COLL.V9:CON took COLL\\CON_\n"
               "unspool: COLL.V9:X\\xA0Y: written as COLL\\X\\xA0Y~1, since COLL.V9:x y took "
               "COLL\\X\\xA0Y\n"
               "unspool: COLL.V9:ABCDEFGH\\xAEI: written as COLL\\ABCDEF~1.\\xAEI, since "
               "COLL.V9:ABCDEFGH.I took COLL\\ABCDEFGH.\\xAEI\n",
     .status = 4,
     .made = {"COLL/LOAD", "COLL/LOAD~1", "COLL/A\xAE" "B", "COLL/A\xAE" "B~1", "COLL/CON_",
              "COLL/CON_~1", "COLL/X\xA0Y", "COLL/X\xA0Y~1", "COLL/ABCDEFGH.\xAEI",
              "COLL/ABCDEF~1.\xAEI"}},
    // After a failure report: the object and the cause, with what to do.
    {.name = "AFileWhereTheOutputDirectoryGoes", .args = {"games"},
     .files = {{"games.v9", one_file_sector_image()}, {"GAMES", "a file"}},
     .output = copying("GAMES.V9", "LOAD", "GAMES\\LOAD") +
               "\r\nPath not found in line 100 of module UNSPOOL  at address ####:####\r\n",
     .errors = "unspool: GAMES: a file or a link of this name is where the output directory "
               "goes (Not a directory); rename or remove it\n",
     .status = 1},
    // Unknown options: the option named, the usage line, status 64, nothing run.
    {.name = "UnknownShortOption", .args = {"-x"},
     .errors = "unspool: -x: unknown option\nusage: unspool [option]... [--] filename[.v9]...\n",
     .status = 64},
    {.name = "UnknownLongOption", .tool = Tool::retrack, .args = {"games", "--frobnicate"},
     .errors = "retrack: --frobnicate: unknown option\n"
               "usage: retrack [option]... [--] filename[.dsk]...\n",
     .status = 64},
    {.name = "APatternBeginningWithADashAfterTheEndOfOptions", .args = {"--", "-x"},
     .files = {{"-x.v9", one_file_sector_image()}}, .output = copying("-X.V9", "LOAD", "-X\\LOAD"),
     .made = {"-X/LOAD"}},
};

class Diagnostics : public ::testing::TestWithParam<DiagnosticCase> {};

TEST_P(Diagnostics, SayWhatHappenedOnTheErrorStream) {
  const DiagnosticCase& c = GetParam();
  ScratchDir scratch;
  for (const auto& [name, bytes] : c.files) {
    std::filesystem::create_directories(std::filesystem::path(scratch / name).parent_path());
    write_file(scratch / name, bytes);
  }
  const std::vector<std::string> before = walk_tree(scratch.path());

  ProgramResult result =
      run_program({.program = c.tool == Tool::unspool ? unspool_binary() : retrack_binary(),
                   .args = c.args, .directory = scratch.path()});

  const std::string& start = c.tool == Tool::unspool ? kUnspoolStart : kRetrackStart;
  // An unknown option ends the run before the start lines.
  std::string expected = c.status == 64 ? "" : start + c.output;
  EXPECT_EQ(masked_address(result.output), expected) << hex_dump(result.output);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exit_status, c.status);
  for (const std::string& path : c.made) EXPECT_TRUE(exists(scratch / path)) << path;
  if (c.status == 64) {
    EXPECT_EQ(walk_tree(scratch.path()), before) << "nothing is run";
  }
  // A failure report leaves the listing behind; every other end removes it.
  EXPECT_EQ(exists(scratch / kListing), c.status == 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Diagnostics, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A file-size limit (ulimit -f) is the full disk it is: the report of error 61 and the
// line with the host's cause, instead of the end by SIGXFSZ. What was written stays.
TEST(FileSizeLimit, IsReportedAsADiskFull) {
  for (Tool tool : {Tool::unspool, Tool::retrack}) {
    ScratchDir scratch;
    SectorImageBuilder disk(360, 9);
    disk.add_file({.name = "BIG"}, pattern_data(40 * 256, 9), 1);
    const std::string sectors = disk.build();
    if (tool == Tool::unspool)
      write_file(scratch / "big.v9", sectors);
    else
      write_file(scratch / "big.dsk", track_image_from_sectors(sectors, {Density::fm, CheckBytes::crc, {}}));

    ProgramResult result =
        run_program({.program = tool == Tool::unspool ? unspool_binary() : retrack_binary(),
                     .args = {"big"}, .directory = scratch.path(), .file_size_kib = 4});

    EXPECT_EQ(result.exit_status, 1) << result.errors;
    if (tool == Tool::unspool) {
      EXPECT_EQ(masked_address(result.output),
                kUnspoolStart + copying("BIG.V9", "BIG", "BIG\\BIG") +
                    "\r\nDisk full in line 100 of module UNSPOOL  at address ####:####\r\n");
      EXPECT_EQ(result.errors, "unspool: BIG\\BIG: File too large\n");
    } else {
      EXPECT_EQ(masked_address(result.output),
                kRetrackStart + "Converting  BIG.DSK > BIG.V9\r\n"
                    "\r\nDisk full in module RETRACK  at address ####:####\r\n");
      EXPECT_EQ(result.errors, "retrack: BIG.V9: File too large\n");
    }
  }
}

// A run that finds the directory lock held by another run says so, once, and goes on
// when the lock is given up. The test holds the lock itself and reads the run's error
// stream until the line comes: nothing here depends on how long anything takes. With -o
// the lock is that of the output directory, where the listing goes, whatever directory
// the run works in.
TEST(DirectoryLock, AWaitingRunSaysSoAndGoesOnWhenTheLockIsFree) {
  for (bool output_option : {false, true})
  for (Tool tool : {Tool::unspool, Tool::retrack}) {
    ScratchDir scratch;
    ScratchDir elsewhere;
    const std::string& works_in = output_option ? elsewhere.path() : scratch.path();
    if (tool == Tool::unspool)
      write_file(scratch / "a.v9", one_file_sector_image());
    else
      write_file(scratch / "a.dsk", empty_track_image());
    int held = ::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    int errors[2];
    ASSERT_EQ(::pipe(errors), 0);
    std::string program = tool == Tool::unspool ? unspool_binary() : retrack_binary();
    std::string out_path = scratch / "out.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("COMSPEC=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg = output_option ? scratch / "a" : "a";
    std::string option = "-o", directory = scratch.path();
    std::vector<char*> argv{program.data()};
    if (output_option) argv.insert(argv.end(), {option.data(), directory.data()});
    argv.insert(argv.end(), {arg.data(), nullptr});
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int in = ::open("/dev/null", O_RDONLY);
      int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || ::chdir(works_in.c_str()) != 0) _exit(126);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(errors[1], 2);
      ::close(errors[0]);
      ::execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    ::close(errors[1]);
    // Blocks until the waiting run has said why it waits.
    std::string said;
    char c = 0;
    while (said.empty() || said.back() != '\n') {
      ssize_t n = ::read(errors[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      said += c;
    }
    std::string name = tool == Tool::unspool ? "unspool" : "retrack";
    std::string where = output_option ? scratch.path() : "the current directory";
    EXPECT_EQ(said, name + ": " + where + ": another run of unspool or retrack is "
                          "working here; this one waits until it is done\n");
    // The banner is out, nothing else: the run has not listed anything yet.
    EXPECT_EQ(read_file(out_path), tool == Tool::unspool ? kUnspoolStart : kRetrackStart);
    EXPECT_FALSE(exists(scratch / kListing));

    ::close(held);  // gives the lock up
    std::string rest;
    for (;;) {
      ssize_t n = ::read(errors[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      rest += c;
    }
    ::close(errors[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << rest;
    EXPECT_EQ(rest, "");
    std::string line = tool == Tool::unspool ? copying("A.V9", "LOAD", "A\\LOAD")
                                             : "Converting  A.DSK > A.V9\r\n";
    EXPECT_EQ(read_file(out_path),
              (tool == Tool::unspool ? kUnspoolStart : kRetrackStart) + line);
  }
}

}  // namespace
}  // namespace ti::testing
