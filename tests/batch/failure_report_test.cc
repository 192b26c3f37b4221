// SPDX-License-Identifier: MIT
// Run-time errors and how a run ends on one: the message table, the report's bytes,
// UNSPOOL's pass-over of a refused access once output has begun, and the key prompt.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "base/error_table.h"
#include "batch/failure_report.h"
#include "batch/listing_command.h"
#include "base/run_time_error.h"
#include "base/steps.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

using testing::CurrentDirectory;
using testing::FaultHost;
using testing::FaultPoint;
using testing::ScratchDir;

// A number with no row in the table must still give a text: 0, 1 and 255, and 54, which lies
// between two known numbers, all come back as "Unprintable error". The number streamed after the
// check tells which row failed.
TEST(ErrorTable, GivesEachNumberItsMessage) {
  const std::pair<int, std::string> rows[] = {
      {5, "Illegal function call"},  {6, "Overflow"},
      {7, "Out of memory"},          {11, "Division by zero"},
      {52, "Bad file name or number"}, {53, "File not found"},
      {55, "File already open"},     {57, "Device I/O error"},
      {61, "Disk full"},             {62, "Input past end of file"},
      {63, "Bad record number"},     {64, "Bad file name"},
      {67, "Too many files"},        {70, "Permission denied"},
      {71, "Disk not ready"},        {72, "Disk-media error"},
      {75, "Path/File access error"}, {76, "Path not found"},
      {0, "Unprintable error"},      {1, "Unprintable error"},
      {54, "Unprintable error"},     {255, "Unprintable error"},
  };
  for (const auto& [number, message] : rows) EXPECT_EQ(error_message(number), message) << number;
}

struct ReportCase {
  int number;
  Line line;
  CodeLocation location;
  // Blank-padded to eight characters. The report keeps the padding, which is why two blanks stand
  // before "at address" in the expected texts.
  std::string module;
  // When false, the words "in line N" are left out and the rest of the report stays the same.
  bool with_line;
  std::string report;
};

// The rows with ABCD:EF01 and FFFF:00A0 need all 16 bits of each half and upper-case digits, the
// row with 0000:0000 needs the zero padding. Numbers 200 and 0 have no message of their own, yet
// their place is still reported.
const ReportCase kReports[] = {
    {52, Line::output, {2, 15}, "UNSPOOL ", true,
     "\r\nBad file name or number in line 100 of module UNSPOOL  at address 0002:000F\r\n"},
    {75, Line::before_output, {2, 1}, "UNSPOOL ", true,
     "\r\nPath/File access error in line 0 of module UNSPOOL  at address 0002:0001\r\n"},
    {5, Line::before_output, {3, 26}, "RETRACK ", false,
     "\r\nIllegal function call in module RETRACK  at address 0003:001A\r\n"},
    {5, Line::output, {4, 7}, "RETRACK ", false,
     "\r\nIllegal function call in module RETRACK  at address 0004:0007\r\n"},
    {200, Line::output, {0xABCD, 0xEF01}, "UNSPOOL ", true,
     "\r\nUnprintable error in line 100 of module UNSPOOL  at address ABCD:EF01\r\n"},
    {0, Line::before_output, {0, 0}, "RETRACK ", false,
     "\r\nUnprintable error in module RETRACK  at address 0000:0000\r\n"},
    {61, Line::output, {0xFFFF, 0x00A0}, "UNSPOOL ", true,
     "\r\nDisk full in line 100 of module UNSPOOL  at address FFFF:00A0\r\n"},
};

class ReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, IsWrittenByteForByte) {
  const ReportCase& c = GetParam();
  RunTimeError error(c.number);
  // The place is set by hand here, so the report's form is tested without a step runner.
  error.locate(c.line, c.location);
  EXPECT_EQ(failure_report(error, c.module, c.with_line), c.report);
}

INSTANTIATE_TEST_SUITE_P(Reports, ReportTest, ::testing::ValuesIn(kReports));

// The innermost step that sees an error is the one the report names.
TEST(StepRunner, TheFailingStepOwnsTheError) {
  FailureHandler handler;
  handler.install();
  // The second argument is the procedure number that ends up in the error's location; both runners
  // share one handler.
  Steps outer(handler, 1), inner(handler, 2);
  try {
    // The error leaves through the inner runner first, which marks it 2:3 at Line::output. The
    // outer runner then sees the same error and must not replace that with its own 1:7 at
    // Line::before_output.
    outer.run(7, Line::before_output, [&] {
      inner.run(3, Line::output, [] { raise_error(err::bad_file_name_or_number); });
    });
    FAIL() << "the error was lost";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number(), err::bad_file_name_or_number);
    EXPECT_EQ(e.line(), Line::output);
    EXPECT_EQ(e.location().procedure, 2);
    EXPECT_EQ(e.location().step, 3);
  }
}

struct PassOverCase {
  bool handler_installed;
  int number;
  Line line;
  bool passed_over;
};

// The first row is the one that is passed over. Each later row changes one thing in it, the line,
// the number or the handler, and that alone must be enough to have the error given up.
const PassOverCase kPassOvers[] = {
    {true, err::path_file_access, Line::output, true},
    {true, err::path_file_access, Line::before_output, false},
    {true, err::bad_file_name_or_number, Line::output, false},
    {true, err::permission_denied, Line::output, false},
    {true, err::path_not_found, Line::output, false},
    {false, err::path_file_access, Line::output, false},
};

class PassOverTest : public ::testing::TestWithParam<PassOverCase> {};

TEST_P(PassOverTest, OnlyARefusedAccessFromLine100IsPassedOver) {
  const PassOverCase& c = GetParam();
  FailureHandler handler;
  if (c.handler_installed) handler.install();
  Steps steps(handler, 2);
  // These start at the values that a passed-over failure must change and must leave alone:
  // run_tolerant has to return false, and the statement behind the raise must not run.
  bool completed = true, reached_end = false;
  try {
    completed = steps.run_tolerant(4, c.line, [&] {
      raise_error(c.number);
      reached_end = true;
    });
    // Getting here means that nothing was thrown, so the case must be one that is passed over. The
    // catch block checks the opposite, so a wrong decision fails in either direction.
    EXPECT_TRUE(c.passed_over) << "a failure that is not passed over must reach the report";
    EXPECT_FALSE(completed);
  } catch (const RunTimeError& e) {
    EXPECT_FALSE(c.passed_over) << "error " << c.number << " was given up";
    EXPECT_EQ(e.number(), c.number);
    EXPECT_EQ(e.line(), c.line);
    EXPECT_EQ(e.location().step, 4);
  }
  EXPECT_FALSE(reached_end) << "the step goes no further than its failing operation";
}

INSTANTIATE_TEST_SUITE_P(Failures, PassOverTest, ::testing::ValuesIn(kPassOvers));

// A whole run in a scratch directory that holds one image, X.V9, with a stand-in
// per-image procedure that fails as the case says.
struct StandIn {
  int error = 0;  // 0: no failure
  Line line = Line::before_output;
};
// The per-image procedure receives only the session and the image, so the case reaches it through
// this variable. It must be set before run_batch is called.
StandIn g_stand_in;

// Procedure 9 and step 4 are what the expected reports show as address 0009:0004.
constexpr std::uint16_t kStandInProcedure = 9;
constexpr std::uint16_t kStandInStep = 4;

// The result of run_tolerant is ignored on purpose: after a passed-over failure the "after" line
// is still printed, while an error that is given up skips it. The output thus tells the two apart.
Outcome stand_in(Session& session, const ImageName& image) {
  Steps steps(session.handler, kStandInProcedure);
  if (g_stand_in.error)
    steps.run_tolerant(kStandInStep, g_stand_in.line, [] { raise_error(g_stand_in.error); });
  session.console.print_line("after " + image.path);
  return Outcome::next;
}

ToolSettings settings(bool failure_handler) {
  return ToolSettings{.banner = "TEST v1", .usage = "Usage:  TEST x", .default_extension = ".V9",
                      .module_name = "TESTMOD ", .failure_handler = failure_handler,
                      .per_image = &stand_in, .program_name = "test", .version = "0",
                      .description = {}, .options = {}};
}

const std::string kStartLines = "\r\nTEST v1\r\n\r\n";
const std::string kPrompt = "\r\nHit any key to return to system\r\n";

// The host is part of the run so that a test can stage faults and terminals before it and read the
// output afterwards.
struct BatchRun {
  FaultHost host;
  int status = -1;
  bool listing_left = false;
};

void run_in_scratch(BatchRun& run, bool failure_handler, StandIn stand) {
  ScratchDir scratch;
  CurrentDirectory here(scratch.path());
  // Without COMSPEC the listing is made by the program itself, not by a command interpreter.
  testing::set_environment("COMSPEC", std::nullopt);
  testing::write_file(scratch / "X.V9", "");
  g_stand_in = stand;
  run.status = run_batch(settings(failure_handler), run.host, {"x"});
  // Has to be looked up here, while the scratch directory still exists.
  run.listing_left = testing::exists(scratch / std::string(kListingFile));
}

struct BatchCase {
  const char* what;
  bool failure_handler;
  StandIn stand_in;
  std::string output;  // after the start lines
  int status;
};

const BatchCase kBatchCases[] = {
    {"75 at line 100 is passed over", true, {err::path_file_access, Line::output},
     "after X.V9\r\n", kExitNormal},
    {"75 at line 0 is reported", true, {err::path_file_access, Line::before_output},
     "\r\nPath/File access error in line 0 of module TESTMOD  at address 0009:0004\r\n",
     kExitFailure},
    {"other errors at line 100 are reported", true, {err::bad_file_name_or_number, Line::output},
     "\r\nBad file name or number in line 100 of module TESTMOD  at address 0009:0004\r\n",
     kExitFailure},
    {"without a handler 75 at line 100 is reported, without line", false,
     {err::path_file_access, Line::output},
     "\r\nPath/File access error in module TESTMOD  at address 0009:0004\r\n", kExitFailure},
    {"no failure", false, {}, "after X.V9\r\n", kExitNormal},
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.what; }

class BatchFailureTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchFailureTest, EndsWithTheReportOrGoesOn) {
  const BatchCase& c = GetParam();
  BatchRun run;
  run_in_scratch(run, c.failure_handler, c.stand_in);
  EXPECT_EQ(run.host.output, kStartLines + c.output);
  EXPECT_EQ(run.status, c.status);
  // The listing file stays behind after a report, and only then.
  EXPECT_EQ(run.listing_left, c.status == kExitFailure);
  EXPECT_EQ(run.host.keys_waited, 0) << "no terminal, no key prompt";
}

INSTANTIATE_TEST_SUITE_P(Runs, BatchFailureTest, ::testing::ValuesIn(kBatchCases));

// A listing file that may not be deleted: UNSPOOL's handler passes that over and the run
// ends normally; without a handler it is reported.
TEST(ListingDeletion, RefusedAccessIsPassedOverOnlyWithTheHandler) {
  for (bool failure_handler : {true, false}) {
    // A fresh run for each pass, since the host collects output and holds the staged fault.
    BatchRun run;
    // The first removal is the front end's, clearing the way for a new listing file.
    run.host.fault = {FaultPoint::remove, EACCES, /*skip=*/1, /*times=*/-1, "~~~~~~~~.~~~"};
    run_in_scratch(run, failure_handler, {});
    EXPECT_TRUE(run.listing_left);
    if (failure_handler) {
      EXPECT_EQ(run.host.output, kStartLines + "after X.V9\r\n");
      EXPECT_EQ(run.status, kExitNormal);
    } else {
      // Only the beginning is compared: the address of the deletion step is left open. The empty
      // line before the report comes from the report's own leading line end.
      EXPECT_EQ(run.host.output.rfind(kStartLines + "after X.V9\r\n\r\nPath/File access error in "
                                      "module TESTMOD  at address ", 0),
                0u)
          << run.host.output;
      EXPECT_EQ(run.status, kExitFailure);
    }
  }
}

struct PromptCase {
  bool input_terminal, output_terminal;
  bool fails;
  bool prompt;
};

// The four failing rows go through every combination of terminals, and only two terminals give a
// prompt. The last row shows that terminals alone are not enough without a failure.
const PromptCase kPromptCases[] = {
    {true, true, true, true},
    {true, false, true, false},
    {false, true, true, false},
    {false, false, true, false},
    {true, true, false, false},
};

class KeyPromptTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(KeyPromptTest, FollowsAReportWhenBothEndsAreTerminals) {
  const PromptCase& c = GetParam();
  BatchRun run;
  run.host.input_terminal = c.input_terminal;
  run.host.output_terminal = c.output_terminal;
  // A device error before output is not passed over even though the handler is installed, so a
  // failing case always reaches the report.
  run_in_scratch(run, true, c.fails ? StandIn{err::device_io_error, Line::before_output} : StandIn{});
  std::string report = "\r\nDevice I/O error in line 0 of module TESTMOD  at address 0009:0004\r\n";
  std::string expected = kStartLines + (c.fails ? report : "after X.V9\r\n");
  if (c.prompt) expected += kPrompt;
  EXPECT_EQ(run.host.output, expected);
  EXPECT_EQ(run.host.keys_waited, c.prompt ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeyPromptTest, ::testing::ValuesIn(kPromptCases));

}  // namespace
}  // namespace ti
