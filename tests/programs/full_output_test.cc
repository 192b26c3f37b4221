// SPDX-License-Identifier: MIT
// The built programs with standard output on a full file system (/dev/full) and into a
// file under a file-size limit (ulimit -f): the run fails with status 1 and says so on
// the error stream, in every mode, instead of ending as if the output were whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti::testing {
namespace {

// A disk of many files, so that the table of a few of them passes 4 KiB.
std::string many_files_image() {
  SectorImageBuilder disk;
  for (int k = 0; k < 40; ++k)
    disk.add_file({.name = "FILE" + std::to_string(k), .status_flags = file_flags::program},
                  pattern_data(256, static_cast<unsigned>(k)));
  return disk.build();
}

struct FullCase {
  const char* name;
  bool retrack;
  std::vector<std::string> args;
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

const FullCase kFull[] = {
    {"Console", false, {"*.v9"}},
    {"Catalogue", false, {"-l", "*.v9"}},
    {"Table", false, {"--list=tsv", "*.v9"}},
    {"PrintedFiles", false, {"-p", "*.v9"}},
    {"RetrackMap", true, {"-m", "*.dsk"}},
};

class FullOutputTest : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullOutputTest, OnAFullFileSystemIsAFailure) {
  const FullCase& c = GetParam();
  ScratchDir dir;
  std::string image = many_files_image();
  if (c.retrack)
    write_file(dir / "DISK.DSK", track_image_from_sectors(image, {Density::fm, CheckBytes::crc, {}}));
  else
    write_file(dir / "DISK.V9", image);

  ProgramResult result = run_program({.program = c.retrack ? retrack_binary() : unspool_binary(),
                                      .args = c.args,
                                      .directory = dir.path(),
                                      .output_path = "/dev/full"});

  EXPECT_EQ(result.exit_status, 1);
  std::string line =
      std::string(c.retrack ? "retrack" : "unspool") + ": standard output: No space left on device\n";
  EXPECT_NE(result.errors.find(line), std::string::npos) << result.errors;
}

INSTANTIATE_TEST_SUITE_P(Modes, FullOutputTest, ::testing::ValuesIn(kFull),
                         [](const auto& row) { return std::string(row.param.name); });

// The table of several images into a file of at most 4 KiB: what fits is kept, the run
// fails and says why.
TEST(FullOutputTest, AFileSizeLimitCutsTheTableAndFailsTheRun) {
  ScratchDir dir;
  for (const char* name : {"A.V9", "B.V9", "C.V9"}) write_file(dir / name, many_files_image());
  ProgramResult whole = run_program(
      {.program = unspool_binary(), .args = {"--list=tsv", "*.v9"}, .directory = dir.path()});
  ASSERT_EQ(whole.exit_status, 0);
  ASSERT_GT(whole.output.size(), 4096u);

  ProgramResult result = run_program({.program = unspool_binary(),
                                      .args = {"--list=tsv", "*.v9"},
                                      .directory = dir.path(),
                                      .file_size_kib = 4,
                                      .output_path = dir / "table.tsv"});

  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.errors, "\nUNSPOOL v1.00\n\nunspool: standard output: File too large\n");
  EXPECT_EQ(read_file(dir / "table.tsv"), whole.output.substr(0, 4096));
}

}  // namespace
}  // namespace ti::testing
