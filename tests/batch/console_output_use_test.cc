// SPDX-License-Identifier: MIT
// The console where standard output carries data alone: its own lines on the error
// stream with line feeds, the data byte for byte on standard output; and the failures of
// standard output, thrown once where the bytes are written.
#include <gtest/gtest.h>

#include <cerrno>

#include "batch/console.h"
#include "tests/fixtures/fault_host.h"

namespace ti::testing {
namespace {

// Drives a Console over a FaultHost, which collects both streams in strings and can be told to
// fail its writes. The cases follow bytes from the print and write calls to the host, then the
// ways a failed write comes back: thrown, passed over for a closed pipe, or held.
TEST(ConsoleOutputUse, DataAloneOnStandardOutputAndTheLinesOnTheErrorStream) {
  FaultHost host;
  Console console(host);
  console.use(OutputUse{.data_alone = true});
  console.print_line("UNSPOOL v1.00");
  console.write_data("a\tb\n");
  console.print_text("BAD.V9");
  console.print_line(" is not a V9T9 disk.");
  console.flush();
  EXPECT_EQ(host.output, "a\tb\n");
  EXPECT_EQ(host.errors, "UNSPOOL v1.00\nBAD.V9 is not a V9T9 disk.\n");
}

// A short row stays in the console's buffer, so a test that reads host.output after write_data
// must flush first.
TEST(ConsoleOutputUse, DataWaitsForAFullBufferOrAFlush) {
  FaultHost host;
  Console console(host);
  console.write_data("row\n");
  EXPECT_EQ(host.output, "");
  console.flush();
  EXPECT_EQ(host.output, "row\n");
}

TEST(ConsoleOutputUse, AFailedWriteIsThrownOnceWithItsCause) {
  FaultHost host;
  host.output_keeps = 0;
  // The host reports a failure as a negative errno value; the console gives it back positive.
  host.output_failure = -ENOSPC;
  Console console(host);
  try {
    console.print_line("Copying  A.V9:LOAD > A\\LOAD");
    FAIL() << "nothing thrown";
  } catch (const StandardOutputFailed& failure) {
    EXPECT_EQ(failure.errno_value, ENOSPC);
  }
  EXPECT_EQ(console.output_failure(), ENOSPC);
  // This call must neither throw nor reach the host: the count of failed writes stays at 1.
  console.print_line("and nothing more is tried");
  EXPECT_EQ(host.output_writes_failed, 1);
}

TEST(ConsoleOutputUse, AClosedPipeIsNoFailureOfTheConsole) {
  FaultHost host;
  host.output_keeps = 0;
  host.output_failure = -EPIPE;
  Console console(host);
  // The first line meets the closed pipe and returns normally; the second is dropped without
  // another write.
  console.print_line("Copying  A.V9:LOAD > A\\LOAD");
  console.print_line("Copying  A.V9:GAME > A\\GAME");
  EXPECT_EQ(console.output_failure(), 0);
  EXPECT_EQ(host.output_writes_failed, 1);
}

TEST(ConsoleOutputUse, AClosedPipeEndsARunOfData) {
  FaultHost host;
  host.output_keeps = 0;
  host.output_failure = -EPIPE;
  Console console(host);
  console.use(OutputUse{.stop_at_closed_pipe = true});
  EXPECT_THROW(console.print_line("Name  Host name"), StandardOutputFailed);
  // The exception ends the run, while the zero here lets a caller tell a departed reader from a
  // real error.
  EXPECT_EQ(console.output_failure(), 0) << "the reader stopped: no failure to report";
}

TEST(ConsoleOutputUse, AFailureHeldIsKeptNotThrown) {
  FaultHost host;
  host.output_keeps = 0;
  host.output_failure = -EIO;
  Console console(host);
  // Must come before the write: an exception from write_raw would fail this test.
  console.hold_output_failures();
  console.write_raw("Disk full in module RETRACK\r\n");
  EXPECT_EQ(console.output_failure(), EIO);
}

}  // namespace
}  // namespace ti::testing
