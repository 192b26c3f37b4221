// SPDX-License-Identifier: MIT
// UNSPOOL's output directory in a directory others can write to: a link under its name
// is no directory, and a directory swapped for a link while its files are written keeps
// receiving them, so that no file of the disk ends up anywhere else.
#include <gtest/gtest.h>

#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "unspool/unspool_settings.h"

namespace ti::testing {
namespace {

// A disk of four files.
std::string four_files() {
  SectorImageBuilder disk;
  for (const char* name : {"ONE", "TWO", "THREE", "FOUR"})
    disk.add_file({.name = name}, pattern_data(700, static_cast<unsigned>(name[1])), 1);
  return disk.build();
}

const std::vector<std::string> kFourFiles = {"FOUR", "ONE", "THREE", "TWO"};

// What stands under the output directory's name before the run.
struct NameCase {
  const char* name;
  const char* planted;  // "file", "link" (to a directory elsewhere) or "dangling"
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class OutputDirectoryNameTest : public ::testing::TestWithParam<NameCase> {};

// A link counts as a name that exists and is not a directory: the same report as for a
// plain file of that name, and nothing is written through it.
TEST_P(OutputDirectoryNameTest, LinkIsReportedLikeAFile) {
  const NameCase& c = GetParam();
  ScratchDir dir, elsewhere;
  write_file(dir / "GAMES.V9", four_files());
  const std::string planted = c.planted;
  if (planted == "file") write_file(dir / "GAMES", "a file");
  if (planted == "link") {
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), (dir / "GAMES").c_str()), 0);
  }
  if (planted == "dangling") {
    ASSERT_EQ(::symlink((elsewhere / "gone").c_str(), (dir / "GAMES").c_str()), 0);
  }

  ProgramResult result = run_program({unspool_binary(), {"games"}, dir.path()});

  EXPECT_EQ(result.exit_status, 1) << result.output;
  const std::string report =
      "Copying  GAMES.V9:ONE > GAMES\\ONE\r\n"
      "\r\nPath not found in line 100 of module UNSPOOL  at address 0002:000E\r\n";
  ASSERT_GE(result.output.size(), report.size()) << result.output;
  EXPECT_EQ(result.output.substr(result.output.size() - report.size()), report) << result.output;
  EXPECT_TRUE(list_dir(elsewhere.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Planted, OutputDirectoryNameTest,
                         ::testing::Values(NameCase{"PlainFile", "file"},
                                           NameCase{"LinkToADirectory", "link"},
                                           NameCase{"DanglingLink", "dangling"}),
                         [](const ::testing::TestParamInfo<NameCase>& p) {
                           return std::string(p.param.name);
                         });

// Exchanges two names in a child process, as another user sharing the directory would,
// and waits for it.
void exchange_in_child(const std::string& a, const std::string& b) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0)
    ::_exit(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the exchange failed";
}

// The directory is exchanged for a link to another directory after the second of its
// files was created: the rest still go into the directory the run made, now under the
// other name, and the directory behind the link stays empty.
TEST(OutputDirectorySwapTest, FilesKeepGoingIntoTheDirectoryTheRunMade) {
  ScratchDir dir, elsewhere;
  CurrentDirectory cd(dir.path());
  write_file(dir / "GAMES.V9", four_files());
  write_file(dir / "MORE.V9", four_files());
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (dir / "SWAP").c_str()), 0);
  std::optional<std::string> comspec;
  if (const char* c = std::getenv("COMSPEC")) comspec = c;
  ::unsetenv("COMSPEC");

  FaultHost host;
  host.after_create = [&](int created) {
    // The listing file is the first file the run creates, GAMES\ONE the second.
    if (created == 3) exchange_in_child(dir / "GAMES", dir / "SWAP");
  };
  int status = run_batch(unspool_settings(), host, {"*"});
  if (comspec) ::setenv("COMSPEC", comspec->c_str(), 1);

  EXPECT_EQ(status, kExitNormal) << host.output;
  EXPECT_TRUE(list_dir(elsewhere.path()).empty());
  EXPECT_EQ(list_dir(dir / "SWAP"), kFourFiles) << "the directory the run made";
  EXPECT_EQ(list_dir(dir / "MORE"), kFourFiles);
  EXPECT_EQ(read_file(dir / "SWAP/FOUR"), read_file(dir / "MORE/FOUR"));
}

// An empty line in the listing names an image without a base name, which cannot have a
// directory.
TEST(OutputDirectoryNameTest, EmptyBaseNameIsPathNotFound) {
  ScratchDir dir;
  write_file(dir / ".V9", four_files());
  const std::string interpreter = dir / "lister";
  write_script(interpreter, "#!/bin/sh\nprintf '\\r\\n' > '~~~~~~~~.~~~'\n");

  ProgramResult result =
      run_program({unspool_binary(), {"games"}, dir.path(), {{"COMSPEC", interpreter}}});

  EXPECT_EQ(result.exit_status, 1) << result.output;
  EXPECT_NE(result.output.find("\r\nPath not found in line 100 of module UNSPOOL  at address "
                               "0002:0004\r\n"),
            std::string::npos)
      << result.output;
}

// In a directory that was there before, a file is found without regard to case and
// replaced under the name it has. A second TI file of the same host name as one already
// written from the same image replaces nothing: it gets a name of its own (X~1), and the
// run ends done, with damage. Other files stay as they were.
TEST(OutputDirectoryNameTest, NamesAreFoundInTheHeldDirectoryAsByPath) {
  ScratchDir dir;
  SectorImageBuilder disk;
  disk.add_file({.name = "LOAD"}, pattern_data(300, 1), 1);
  disk.add_file({.name = "x"}, pattern_data(700, 2), 1);
  disk.add_file({.name = "X"}, pattern_data(500, 3), 1);
  const std::string image = disk.build();
  write_file(dir / "OLD.V9", image);
  write_file(dir / "NEW.V9", image);
  ASSERT_EQ(::mkdir((dir / "old").c_str(), 0777), 0);
  write_file(dir / "old/load", std::string(5000, 'S'));
  write_file(dir / "old/other", "keep me");

  ProgramResult result = run_program({unspool_binary(), {"*"}, dir.path()});

  EXPECT_EQ(result.exit_status, 4) << result.output;
  EXPECT_EQ(list_dir(dir / "old"), (std::vector<std::string>{"X", "X~1", "load", "other"}));
  EXPECT_EQ(list_dir(dir / "NEW"), (std::vector<std::string>{"LOAD", "X", "X~1"}));
  EXPECT_EQ(read_file(dir / "old/load"), read_file(dir / "NEW/LOAD"));
  EXPECT_EQ(read_file(dir / "old/load").size(), 128u + 512u);
  EXPECT_EQ(read_file(dir / "NEW/X").size(), 128u + 768u) << "the first file, of 700 bytes";
  EXPECT_EQ(read_file(dir / "NEW/X~1").size(), 128u + 512u) << "the later file, of 500 bytes";
  EXPECT_EQ(read_file(dir / "old/other"), "keep me");
}

}  // namespace
}  // namespace ti::testing
