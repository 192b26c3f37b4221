// SPDX-License-Identifier: MIT
// The argument: its text, its split into pattern and extension, the base name of a
// listed image, and the listing command built from it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "batch/argument.h"
#include "batch/listing_command.h"
#include "base/run_time_error.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

using testing::CurrentDirectory;
using testing::FaultHost;
using testing::ScratchDir;

// Checks how command-line arguments become texts, a pattern with an extension and a DIR command,
// and which errors running that command raises. Tables of cases drive most tests. The string
// functions are compared directly, while commands are run in a scratch directory through a
// FaultHost, which can also make the start of a program fail. COMSPEC decides which interpreter is
// used and belongs to the whole process, so each test that runs a command sets or unsets it first.
struct TextCase {
  std::vector<std::string> args;
  std::vector<std::string> texts;
};

// Each argument is a text of its own; empty and blank-only ones are passed over.
const TextCase kTextCases[] = {
    {{}, {}},
    {{"   "}, {}},
    {{"", ""}, {}},
    {{"games"}, {"GAMES"}},
    {{"  games"}, {"GAMES"}},
    {{"", "games"}, {"GAMES"}},
    {{"\tgames"}, {"\tGAMES"}},
    {{"my", "games"}, {"MY", "GAMES"}},
    {{"my  games  "}, {"MY  GAMES  "}},
    {{"games\rrest"}, {"GAMES"}},
    {{"games", "\r", "rest"}, {"GAMES", "REST"}},
    {{"a", " ", "b"}, {"A", "B"}},
    {{std::string("ga\0mes", 6)}, {"GA"}},
    {{"a-z{}~\xE9\xFF.v9"}, {"A-Z{}~\xE9\xFF.V9"}},
};

class ArgumentTextTest : public ::testing::TestWithParam<TextCase> {};

// Leading blanks go, but trailing blanks and a leading tab stay. A CR or NUL ends its own text
// only: "games", "\r", "rest" gives GAMES and REST. Bytes above 0x7F keep their value, as only the
// letters a to z change.
TEST_P(ArgumentTextTest, IsEachArgumentAsAnUpperCasedText) {
  std::vector<Bytes> expected(GetParam().texts.begin(), GetParam().texts.end());
  EXPECT_EQ(argument_texts(GetParam().args), expected);
}

INSTANTIATE_TEST_SUITE_P(Tails, ArgumentTextTest, ::testing::ValuesIn(kTextCases));

// pattern_base repeats the directory in front of the name, so the two must not be joined again.
// The initializers below depend on this order of fields.
struct SplitCase {
  std::string text;
  std::string default_extension;
  std::string directory, pattern_base, extension;
};

// A dot in a directory is no extension: OLD.SET/GAMES takes the default .V9. A final dot is one,
// so "GAMES." keeps "." and gets no default.
const SplitCase kSplitCases[] = {
    {"GAMES", ".V9", "", "GAMES", ".V9"},
    {"GAMES", ".DSK", "", "GAMES", ".DSK"},
    {"GAMES.DSK", ".DSK", "", "GAMES", ".DSK"},
    {"GAMES.DSK", ".V9", "", "GAMES", ".DSK"},
    {"*.V9", ".V9", "", "*", ".V9"},
    {"GAMES.V*", ".V9", "", "GAMES", ".V*"},
    {"GAMES.", ".V9", "", "GAMES", "."},
    {".", ".V9", "", "", "."},
    {".V9", ".DSK", "", "", ".V9"},
    {"MY.DISK.V9", ".V9", "", "MY.DISK", ".V9"},
    {"MY DISK", ".V9", "", "MY DISK", ".V9"},
    {"../IMAGES/*.DSK", ".DSK", "../IMAGES/", "../IMAGES/*", ".DSK"},
    {"../IMAGES/*", ".V9", "../IMAGES/", "../IMAGES/*", ".V9"},
    {"..\\IMAGES\\GAMES", ".V9", "..\\IMAGES\\", "..\\IMAGES\\GAMES", ".V9"},
    {"OLD.SET/GAMES", ".V9", "OLD.SET/", "OLD.SET/GAMES", ".V9"},
    {"OLD.SET/GAMES.V9", ".DSK", "OLD.SET/", "OLD.SET/GAMES", ".V9"},
    {"A:GAMES", ".V9", "A:", "A:GAMES", ".V9"},
    {"A:*.DSK", ".V9", "A:", "A:*", ".DSK"},
    {"C:\\DISKS\\", ".V9", "C:\\DISKS\\", "C:\\DISKS\\", ".V9"},
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, TakesTheExtensionAtTheLastDotOfTheFinalComponent) {
  const SplitCase& c = GetParam();
  SplitArgument split = split_argument(c.text, c.default_extension);
  EXPECT_EQ(split.directory, c.directory) << c.text;
  EXPECT_EQ(split.pattern_base, c.pattern_base) << c.text;
  EXPECT_EQ(split.extension, c.extension) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Arguments, SplitTest, ::testing::ValuesIn(kSplitCases));

// Only the last dot counts, so MY.DISK.V9 gives MY.DISK. A name without a dot comes back whole,
// .V9 gives an empty base, and the case of letters is kept.
TEST(BaseName, IsTheListedNameCutBeforeItsLastDot) {
  const std::pair<std::string, std::string> cases[] = {
      {"GAMES.V9", "GAMES"}, {"MY.DISK.V9", "MY.DISK"}, {"GAMES", "GAMES"},
      {"GAMES.", "GAMES"},   {".V9", ""},               {"", ""},
      {"games.v9", "games"}, {"A B.C D", "A B"},
  };
  for (const auto& [listed, base] : cases) EXPECT_EQ(base_name(listed), base) << listed;
}

// The directory is in the command once, since pattern_base already holds it. The second text has
// no dot and so shows the default extension being added.
TEST(ListingCommand, ListsPatternAndExtensionIntoTheListingFile) {
  SplitArgument argument = split_argument("../IMAGES/*.DSK", ".DSK");
  EXPECT_EQ(listing_command(argument), "DIR /B ../IMAGES/*.DSK > ~~~~~~~~.~~~");
  EXPECT_EQ(listing_command(split_argument("GAMES", ".V9")), "DIR /B GAMES.V9 > ~~~~~~~~.~~~");
}

// Runs the listing command for an argument text in a scratch directory with the
// built-in interpreter; returns the error raised, if any, and whether a listing came
// about.
struct ListingRun {
  // Empty when nothing was raised, which is how an accepted command is told from a refused one.
  std::optional<int> error;
  bool listed = false;
};

ListingRun run_listing(const std::string& text) {
  ScratchDir scratch;
  // Declared after scratch and so destroyed before it: the directory change ends while the scratch
  // directory object still exists.
  CurrentDirectory here(scratch.path());
  // With COMSPEC unset the built-in interpreter runs, so the result does not hang on the
  // environment of the test run.
  testing::set_environment("COMSPEC", std::nullopt);
  FaultHost host;
  ListingRun run;
  try {
    run_listing_command(host, split_argument(text, ".V9"), [](BytesView) {});
  } catch (const RunTimeError& e) {
    // Only RunTimeError is expected; an exception of another type leaves the function and fails
    // the test.
    run.error = e.number();
  }
  // Looked up after an error as well, so that a refusal that still left a file behind would show.
  run.listed = testing::exists(scratch / std::string(kListingFile));
  return run;
}

// An empty error means the command must run. At the limit, 99 letters and ".V9" make 102
// characters, and 22 more make 124, which passes; with 100 letters the command is 125 long and is
// refused.
struct CommandCase {
  std::string text;
  std::optional<int> error;
};

// The command adds 22 characters to pattern and extension; 124 in all may be run.
const CommandCase kCommandCases[] = {
    {std::string(99, 'A') + ".V9", std::nullopt},
    {std::string(100, 'A') + ".V9", err::illegal_function_call},
    {std::string(102, 'A'), err::illegal_function_call},  // + ".V9" makes 105
    {std::string(99, 'A'), std::nullopt},
    {"*", std::nullopt},
    {"?AMES.V?", std::nullopt},
    {"A:*.V9", std::nullopt},
    {"SUB/*.*", std::nullopt},
    {"..\\*", std::nullopt},
    {"GAMES|RM", err::bad_file_name},
    {"GAMES>X", err::bad_file_name},
    {"GAMES<X", err::bad_file_name},
    {"A;B", err::bad_file_name},
    {"A\"B", err::bad_file_name},
    {"A+B", err::bad_file_name},
    {"A,B", err::bad_file_name},
    {"A=B", err::bad_file_name},
    {"A[B]", err::bad_file_name},
    {"A[B", err::bad_file_name},
    {"A]B", err::bad_file_name},
    {"GAMES:X", err::bad_file_name},
    {"A\x01" "B", err::bad_file_name},
    {"A\tB", err::bad_file_name},
    {"GAMES.V9|X", err::bad_file_name},
};

class ListingCommandRun : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ListingCommandRun, RefusesLongCommandsAndNonNamesBeforeAnythingIsListed) {
  const CommandCase& c = GetParam();
  ListingRun run = run_listing(c.text);
  EXPECT_EQ(run.error, c.error) << c.text;
  // A refused command lists nothing; an accepted one always leaves a listing file.
  EXPECT_EQ(run.listed, !c.error.has_value()) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Commands, ListingCommandRun, ::testing::ValuesIn(kCommandCases));

// The interpreter named by COMSPEC that cannot be started: too little memory is error
// 7, every other reason error 5.
TEST(ListingInterpreter, ThatCannotStartFailsWithFiveOrSeven) {
  // EAGAIN stands with ENOMEM because a system can report it when it lacks the resources for a new
  // process.
  const std::pair<int, int> cases[] = {
      {ENOMEM, err::out_of_memory},         {EAGAIN, err::out_of_memory},
      {ENOENT, err::illegal_function_call}, {EACCES, err::illegal_function_call},
      {ENOEXEC, err::illegal_function_call},
  };
  ScratchDir scratch;
  CurrentDirectory here(scratch.path());
  // Any value here turns the listing away from the built-in interpreter; the fault set below makes
  // the start fail.
  testing::set_environment("COMSPEC", "/bin/true");
  for (const auto& [error, number] : cases) {
    // A new host for each case, so that no fault state carries over from the one before.
    FaultHost host;
    host.fault = {testing::FaultPoint::run_program, error, 0, 1, ""};
    // Declared inside the loop: a case that raises nothing then compares empty and fails, rather
    // than passing on the number of an earlier case.
    std::optional<int> raised;
    try {
      run_listing_command(host, split_argument("GAMES", ".V9"), [](BytesView) {});
    } catch (const RunTimeError& e) {
      raised = e.number();
    }
    EXPECT_EQ(raised, number) << "errno " << error;
  }
  // EXPECT_EQ does not leave the test when it fails, so this is reached after a mismatch too, and
  // later tests do not inherit the setting.
  testing::set_environment("COMSPEC", std::nullopt);
}

}  // namespace
}  // namespace ti
