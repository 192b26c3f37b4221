// SPDX-License-Identifier: MIT
// Standard output that cannot be written, in whole runs of both tools over a host whose
// standard output fails after a chosen number of bytes: a full disk, a file-size limit or
// an I/O error ends the run with status 1 and a line naming standard output and the
// cause; a closed pipe lets the console's batch go on to its end, and ends a run whose
// standard output carries data (a catalogue, printed files) at once, silently, status 0.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/listing_command.h"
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

enum class Tool { unspool, retrack };

// Two images of two files each, so that a run stopped during the first is told from one
// that went on.
std::string sector_image() {
  SectorImageBuilder disk;
  disk.add_file({.name = "LOAD", .status_flags = file_flags::program, .sectors_allocated = 3},
                pattern_data(600, 1), 1);
  disk.add_file({.name = "GAME1", .status_flags = file_flags::program, .sectors_allocated = 6},
                pattern_data(1500, 2), 3);
  return disk.build();
}

struct OutputCase {
  const char* name;
  Tool tool;
  std::vector<std::string> args;
  std::size_t keeps;  // bytes standard output takes before it fails
  int failure;        // the errno of its failure
  int status;
  bool line;          // a line names standard output and the cause
  bool second_image;  // the second image was read
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

const OutputCase kCases[] = {
    // The console on a full disk: nothing after the banner gets through.
    {"ConsoleOnAFullDisk", Tool::unspool, {"a", "b"}, 0, ENOSPC, 1, true, false},
    // The file-size limit reached inside the first image's lines.
    {"ConsoleAtTheFileSizeLimit", Tool::unspool, {"a", "b"}, 40, EFBIG, 1, true, false},
    {"ConsoleWithAnIoError", Tool::unspool, {"a", "b"}, 40, EIO, 1, true, false},
    // A closed pipe: the batch completes as it would with nobody reading.
    {"ConsoleToAClosedPipe", Tool::unspool, {"a", "b"}, 40, EPIPE, 0, false, true},
    {"RetrackToAClosedPipe", Tool::retrack, {"-m", "a", "b"}, 40, EPIPE, 0, false, true},
    // retrack's sector map is console output as any other.
    {"RetrackMapOnAFullDisk", Tool::retrack, {"-m", "a", "b"}, 200, ENOSPC, 1, true, false},
    // The data forms: a reader that has stopped ends the run, with nothing more to say.
    {"CatalogueToAClosedPipe", Tool::unspool, {"-l", "a", "b"}, 40, EPIPE, 0, false, false},
    {"TableToAClosedPipe", Tool::unspool, {"--list=tsv", "a", "b"}, 0, EPIPE, 0, false, false},
    {"PrintedFilesToAClosedPipe", Tool::unspool, {"-p", "a", "b"}, 0, EPIPE, 0, false, false},
    {"TableOnAFullDisk", Tool::unspool, {"--list=tsv", "a", "b"}, 0, ENOSPC, 1, true, false},
    {"PrintedFilesOnAFullDisk", Tool::unspool, {"-p", "a", "b"}, 0, ENOSPC, 1, true, false},
};

class StandardOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(StandardOutputTest, FailsTheRunUnlessItsReaderStopped) {
  const OutputCase& c = GetParam();
  ScratchDir scratch;
  CurrentDirectory cd(scratch.path());
  const char* extension = c.tool == Tool::unspool ? ".V9" : ".DSK";
  for (const char* base : {"A", "B"}) {
    std::string sectors = sector_image();
    write_file(scratch / (std::string(base) + extension),
               c.tool == Tool::unspool
                   ? sectors
                   : track_image_from_sectors(sectors, {Density::fm, CheckBytes::crc, {}}));
  }
  FaultHost host;
  host.output_keeps = c.keeps;
  host.output_failure = -c.failure;
  bool second_image = false;
  host.before_open = [&](const std::string& path, HostOpen) {
    if (path.find(std::string("B") + extension) != std::string::npos) second_image = true;
  };

  int status = run_batch(c.tool == Tool::unspool ? unspool_settings() : retrack_settings(), host,
                         c.args);

  EXPECT_EQ(status, c.status);
  std::string program = c.tool == Tool::unspool ? "unspool" : "retrack";
  // The last line names standard output; the cause is in the host's words (the exact
  // words are the end-to-end tests' matter: a Windows host words its own errors).
  std::string line = program + ": standard output: ";
  std::size_t last = host.errors.rfind('\n', host.errors.empty() ? 0 : host.errors.size() - 2);
  last = last == std::string::npos ? 0 : last + 1;
  bool has_line = host.errors.compare(last, line.size(), line) == 0 &&
                  host.errors.size() > last + line.size() + 1 && host.errors.back() == '\n';
  EXPECT_EQ(has_line, c.line) << host.errors;
  if (!c.line) {
    EXPECT_EQ(host.errors.find("standard output"), std::string::npos) << host.errors;
  }
  EXPECT_EQ(second_image, c.second_image);
  // Standard output is not tried again once it has failed.
  EXPECT_EQ(host.output_writes_failed, 1);
  EXPECT_EQ(host.output.size(), c.keeps);
  EXPECT_FALSE(exists(scratch / std::string(kListingFile))) << "the listing is not left behind";
}

INSTANTIATE_TEST_SUITE_P(Runs, StandardOutputTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A failure report whose own lines cannot be written still ends the run with its status,
// and the error stream says both what failed and that standard output did.
TEST(StandardOutputTest, AFailureReportOnAFullDiskIsStillAFailure) {
  ScratchDir scratch;
  CurrentDirectory cd(scratch.path());
  write_file(scratch / "A.V9", sector_image().substr(0, 300));  // the index cut short
  FaultHost host;
  host.output_keeps = 0;
  host.output_failure = -ENOSPC;
  host.output_writes_failed = 0;

  int status = run_batch(unspool_settings(), host, {"--list=tsv", "a"});

  EXPECT_EQ(status, 1);
  EXPECT_NE(host.errors.find("unspool: standard output: "), std::string::npos) << host.errors;
}

// A failure report that ends the run before the table held back reaches standard
// output: the report's status, and a line about standard output where it failed (a full
// disk), none where its reader had stopped (a closed pipe).
struct HeldBackCase {
  const char* name;
  int failure;  // the errno of standard output
  bool line;    // a line names standard output
};

void PrintTo(const HeldBackCase& c, std::ostream* os) { *os << c.name; }

class HeldBackTableTest : public ::testing::TestWithParam<HeldBackCase> {};

TEST_P(HeldBackTableTest, MeetsStandardOutputAfterTheFailureReport) {
  const HeldBackCase& c = GetParam();
  ScratchDir scratch;
  CurrentDirectory cd(scratch.path());
  write_file(scratch / "A.V9", sector_image());
  FaultHost host;
  host.output_keeps = 0;
  host.output_failure = -c.failure;
  // The third read of the run fails, with the table's head row written and held back.
  host.fault = Fault{.point = FaultPoint::read, .error = EIO, .skip = 2, .times = 1,
                     .path_contains = "", .out_of_memory = false};

  int status = run_batch(unspool_settings(), host, {"--list=tsv", "a"});

  EXPECT_EQ(status, 1);
  std::size_t report = host.errors.find("Device I/O error");
  ASSERT_NE(report, std::string::npos) << host.errors;
  EXPECT_EQ(host.output_writes_failed, 1) << "the table was tried";
  std::size_t line = host.errors.find("unspool: standard output: ");
  EXPECT_EQ(line != std::string::npos, c.line) << host.errors;
  if (c.line) {
    EXPECT_GT(line, report) << "after the report";
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, HeldBackTableTest,
                         ::testing::Values(HeldBackCase{"ClosedPipe", EPIPE, false},
                                           HeldBackCase{"FullDisk", ENOSPC, true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ti::testing
