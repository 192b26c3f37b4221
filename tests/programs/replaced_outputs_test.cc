// SPDX-License-Identifier: MIT
// What a replaced output keeps and what an ended run leaves: retrack's sector image
// takes the old one's permissions and group; its temporary name is its own, whatever
// names others planted; and a run that SIGINT, SIGTERM or SIGHUP ends, at any staged
// moment, leaves no temporary file and no listing behind, the old output as it was,
// and ends by that signal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "retrack/retrack_settings.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"
#include "unspool/unspool_settings.h"

namespace ti::testing {
namespace {

constexpr gid_t kNoGroup = 65534;
const std::string kOld = "the sector image of an earlier run";

std::string sector_image() {
  SectorImageBuilder disk(32, 8);
  disk.add_file({.name = "LOAD"}, pattern_data(300, 1), 1);
  disk.add_file({.name = "GAME1"}, pattern_data(700, 2), 2);
  return disk.build();
}

std::string track_image() {
  return track_image_from_sectors(sector_image(), {Density::fm, CheckBytes::crc, {}});
}

std::set<std::string> names_in(const ScratchDir& dir) {
  std::set<std::string> names;
  for (const std::string& path : walk_tree(dir.path())) names.insert(path);
  return names;
}

struct stat status_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

struct ModeCase {
  const char* name;
  mode_t mode;
  gid_t group;  // the old file's group
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ReplacedModeTest : public ::testing::TestWithParam<ModeCase> {};

// The old sector image's permissions and group are the new one's, whatever the umask
// would have given a new file.
TEST_P(ReplacedModeTest, IsTheOldOnes) {
  const ModeCase& c = GetParam();
  ScratchDir dir;
  write_file(dir / "GAMES.DSK", track_image());
  write_file(dir / "GAMES.V9", kOld);
  ASSERT_EQ(::chown((dir / "GAMES.V9").c_str(), ::geteuid(), c.group), 0);
  ASSERT_EQ(::chmod((dir / "GAMES.V9").c_str(), c.mode), 0);

  ProgramResult result = run_program({retrack_binary(), {"games"}, dir.path()});

  EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
  EXPECT_EQ(read_file(dir / "GAMES.V9"), sector_image());
  struct stat st = status_of(dir / "GAMES.V9");
  EXPECT_EQ(st.st_mode & 07777, c.mode);
  EXPECT_EQ(st.st_gid, c.group);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"GAMES.DSK", "GAMES.V9"}));
}

const ModeCase kModes[] = {
    {"PrivateToTheOwner", 0600, ::getegid()},
    {"ReadByTheGroup", 0640, ::getegid()},
    {"OfAnotherGroup", 0640, kNoGroup},
    {"ReadableByAll", 0644, ::getegid()},
    // A program run with its group's rights stays one.
    {"SetGroupIdOfTheGroup", 02750, ::getegid()},
};

INSTANTIATE_TEST_SUITE_P(Modes, ReplacedModeTest, ::testing::ValuesIn(kModes),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A hundred names planted where a temporary sector image could go, in the old numbered
// form and in the hidden one: the output is written all the same, and what was planted
// stays as it was.
TEST(PlantedTemporaryNamesTest, NeverBlockTheOutput) {
  ScratchDir dir;
  write_file(dir / "GAMES.DSK", track_image());
  std::set<std::string> expected{"GAMES.DSK", "GAMES.V9"};
  for (int i = 0; i < 100; ++i) {
    std::string numbered = "GAMES.V9.~" + std::to_string(i);
    char hidden[64];
    std::snprintf(hidden, sizeof hidden, ".GAMES.V9.%016x", i * 0x01010101u);
    for (const std::string& name : {numbered, std::string(hidden)}) {
      write_file(dir / name, "planted " + name);
      expected.insert(name);
    }
  }

  ProgramResult result = run_program({retrack_binary(), {"games"}, dir.path()});

  EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(read_file(dir / "GAMES.V9"), sector_image());
  EXPECT_EQ(read_file(dir / "GAMES.V9.~99"), "planted GAMES.V9.~99");
  EXPECT_EQ(names_in(dir), expected);
}

// A hundred clashes in a row, as when every name tried were taken already: each is
// tried again under a new unpredictable name, and the run goes on.
TEST(PlantedTemporaryNamesTest, EachClashIsTriedAgain) {
  ScratchDir dir;
  write_file(dir / "GAMES.DSK", track_image());
  FaultHost host;
  host.fault.point = FaultPoint::open_output;
  host.fault.error = EEXIST;
  host.fault.times = 100;
  host.fault.path_contains = ".GAMES.V9.";
  int status;
  {
    ComspecRemoved comspec;
    CurrentDirectory cd(dir.path());
    status = run_batch(retrack_settings(), host, {"games"});
  }
  EXPECT_EQ(status, 0) << host.output << host.errors;
  EXPECT_EQ(read_file(dir / "GAMES.V9"), sector_image());
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"GAMES.DSK", "GAMES.V9"}));
}

enum class Tool { unspool, retrack };

struct SignalCase {
  const char* name;
  Tool tool;
  int signal;
  // The moment: the signal comes right after the run has created this many files (the
  // listing is the first, then retrack's temporary sector image or unspool's outputs).
  int after_created;
  std::set<std::string> tree;  // what the directory holds afterwards
  bool into_output = false;    // -o OUT: the image written into the directory OUT
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class EndingSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignalTest, LeavesNoTemporaryFile) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const SignalCase& c = GetParam();
  ScratchDir dir;
  if (c.tool == Tool::retrack) {
    write_file(dir / "GAMES.DSK", track_image());
    write_file(dir / "GAMES.V9", kOld);
  } else {
    write_file(dir / "GAMES.V9", sector_image());
  }
  if (c.into_output) {
    ASSERT_EQ(::mkdir((dir / "OUT").c_str(), 0755), 0);
    write_file(dir / "OUT/GAMES.V9", kOld);
  }
  std::vector<std::string> args{"games"};
  if (c.into_output) args = {"-o", "OUT", "games"};
  EXPECT_EXIT(
      {
        ComspecRemoved comspec;
        CurrentDirectory cd(dir.path());
        FaultHost host;
        host.after_create = [&c](int created) {
          if (created == c.after_created) std::raise(c.signal);
        };
        run_batch(c.tool == Tool::retrack ? retrack_settings() : unspool_settings(), host,
                  args);
        std::exit(0);
      },
      ::testing::KilledBySignal(c.signal), "");
  EXPECT_EQ(names_in(dir), c.tree);
  if (c.tool == Tool::retrack) {
    EXPECT_EQ(read_file(dir / "GAMES.V9"), kOld);
  }
}

const std::set<std::string> kRetrackTree{"GAMES.DSK", "GAMES.V9"};
const std::set<std::string> kUnspoolListed{"GAMES.V9"};
const std::set<std::string> kUnspoolFirstFile{"GAMES.V9", "GAMES/", "GAMES/LOAD"};

const SignalCase kSignals[] = {
    {"RetrackInterruptedAfterTheListing", Tool::retrack, SIGINT, 1, kRetrackTree},
    {"RetrackInterruptedWritingItsImage", Tool::retrack, SIGINT, 2, kRetrackTree},
    {"RetrackTerminatedAfterTheListing", Tool::retrack, SIGTERM, 1, kRetrackTree},
    {"RetrackTerminatedWritingItsImage", Tool::retrack, SIGTERM, 2, kRetrackTree},
    {"RetrackHungUpAfterTheListing", Tool::retrack, SIGHUP, 1, kRetrackTree},
    {"RetrackHungUpWritingItsImage", Tool::retrack, SIGHUP, 2, kRetrackTree},
    {"UnspoolInterruptedAfterTheListing", Tool::unspool, SIGINT, 1, kUnspoolListed},
    {"UnspoolInterruptedWritingAFile", Tool::unspool, SIGINT, 2, kUnspoolFirstFile},
    {"UnspoolTerminatedWritingAFile", Tool::unspool, SIGTERM, 2, kUnspoolFirstFile},
    {"UnspoolHungUpWritingAFile", Tool::unspool, SIGHUP, 2, kUnspoolFirstFile},
    // The temporary image in the directory of -o, the current one another.
    {"RetrackInterruptedWritingIntoAnotherDirectory", Tool::retrack, SIGINT, 2,
     {"GAMES.DSK", "GAMES.V9", "OUT/", "OUT/GAMES.V9"}, true},
};

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest, ::testing::ValuesIn(kSignals),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// SIGKILL gives no handler a chance: what it leaves while retrack writes is one hidden
// temporary file of the form that the manual's removal command names ("." + the output's
// name + "." + sixteen hexadecimal digits), beside the old image, untouched.
TEST(EndingSignalTest, KilledLeavesOneHiddenTemporaryFileOfTheDocumentedForm) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ScratchDir dir;
  write_file(dir / "GAMES.DSK", track_image());
  write_file(dir / "GAMES.V9", kOld);
  EXPECT_EXIT(
      {
        ComspecRemoved comspec;
        CurrentDirectory cd(dir.path());
        FaultHost host;
        host.after_create = [](int created) {
          if (created == 2) std::raise(SIGKILL);
        };
        run_batch(retrack_settings(), host, {"games"});
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  std::set<std::string> left = names_in(dir);
  for (const char* known : {"GAMES.DSK", "GAMES.V9", "~~~~~~~~.~~~"}) left.erase(known);
  ASSERT_EQ(left.size(), 1u);
  const std::string& temporary = *left.begin();
  const std::string prefix = ".GAMES.V9.";
  ASSERT_EQ(temporary.size(), prefix.size() + 16) << temporary;
  EXPECT_EQ(temporary.substr(0, prefix.size()), prefix);
  EXPECT_EQ(temporary.find_first_not_of("0123456789abcdef", prefix.size()), std::string::npos)
      << temporary;
  EXPECT_EQ(read_file(dir / "GAMES.V9"), kOld);
}

// A run whose caller ignores SIGHUP (nohup) goes on ignoring it, to the end of its work:
// the built program, started by a shell that ignores the signal, which the interpreter
// of COMSPEC then sends between the listing and the image.
TEST(EndingSignalTest, IgnoredByTheCallerStaysIgnored) {
  ScratchDir dir;
  write_file(dir / "GAMES.DSK", track_image());
  write_file(dir / "GAMES.V9", kOld);
  write_script(dir / "interpreter", "#!/bin/sh\necho GAMES.DSK > '~~~~~~~~.~~~'\nkill -HUP $PPID\n");

  ProgramResult result = run_program({"/bin/sh",
                                      {"-c", "trap '' HUP; exec \"$0\" \"$@\"", retrack_binary(), "games"},
                                      dir.path(),
                                      {{"COMSPEC", dir / "interpreter"}}});

  EXPECT_EQ(result.exit_status, 0) << result.signal << result.output << result.errors;
  EXPECT_EQ(read_file(dir / "GAMES.V9"), sector_image());
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"GAMES.DSK", "GAMES.V9", "interpreter"}));
}

// The built program, ended by a signal from outside while it writes: the interpreter
// of COMSPEC sends it, as another process would, between the listing and the image.
TEST(EndingSignalTest, EndsTheBuiltProgramWithThatSignal) {
  ScratchDir dir;
  write_file(dir / "GAMES.DSK", track_image());
  write_file(dir / "GAMES.V9", kOld);
  write_script(dir / "interpreter", "#!/bin/sh\necho GAMES.DSK > '~~~~~~~~.~~~'\nkill -INT $PPID\n");

  ProgramResult result = run_program(
      {retrack_binary(), {"games"}, dir.path(), {{"COMSPEC", dir / "interpreter"}}});

  EXPECT_EQ(result.signal, SIGINT) << result.output << result.errors;
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"GAMES.DSK", "GAMES.V9", "interpreter"}));
  EXPECT_EQ(read_file(dir / "GAMES.V9"), kOld);
}

}  // namespace
}  // namespace ti::testing
