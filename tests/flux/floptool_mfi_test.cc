// SPDX-License-Identifier: MIT
// MAME's floptool's MFI images of generated disks convert back to them byte for byte: the
// layout of MFI as MAME itself writes it, and a 40-track disk written for an 80-track
// drive read as double-stepped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/fixtures/disk_with_files.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti::testing {
namespace {

// floptool, found on PATH: the tests need Debian's mame-tools, which the project's
// scripts install.
std::string floptool() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  for (std::size_t from = 0; from <= dirs.size();) {
    std::size_t end = dirs.find(':', from);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(from, end - from) + "/floptool";
    if (exists(candidate)) return candidate;
    from = end + 1;
  }
  return "";
}

struct FloptoolCase {
  const char* name;
  std::uint16_t total;
  std::uint8_t per_track, sides;
};
void PrintTo(const FloptoolCase& c, std::ostream* os) { *os << c.name; }

class FloptoolMfiTest : public ::testing::TestWithParam<FloptoolCase> {};

TEST_P(FloptoolMfiTest, ConvertsBackByteForByte) {
  const std::string tool = floptool();
  ASSERT_FALSE(tool.empty()) << "floptool not found: install mame-tools "
                                "(sh scripts/install-build-deps.sh)";
  const FloptoolCase& c = GetParam();
  const std::string sectors = disk_with_files(c.total, c.per_track, c.sides);
  ScratchDir dir;
  write_file(dir / "SOURCE.IMG", sectors);
  ProgramResult made = run_program(
      {tool, {"flopconvert", "ti99", "mfi", dir / "SOURCE.IMG", dir / "DISK.MFI"}, dir.path()});
  ASSERT_EQ(made.exit_status, 0) << made.output << made.errors;

  ProgramResult result = run_program({retrack_binary(), {"disk.mfi"}, dir.path()});

  EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
  // A 40-track disk: floptool writes it for an 80-track drive, every track twice.
  const unsigned tracks = c.total / c.per_track;
  EXPECT_EQ(result.errors, "retrack: DISK.MFI: double-stepped, " + std::to_string(2 * tracks) +
                               " tracks holding " + std::to_string(tracks) +
                               ": every other track converted\n");
  EXPECT_TRUE(read_file(dir / "DISK.V9") == sectors);
}

INSTANTIATE_TEST_SUITE_P(Disks, FloptoolMfiTest,
                         ::testing::Values(FloptoolCase{"SingleSidedSingleDensity", 360, 9, 1},
                                           FloptoolCase{"DoubleSidedSingleDensity", 720, 9, 2},
                                           FloptoolCase{"SingleSidedDoubleDensity", 720, 18, 1},
                                           FloptoolCase{"DoubleSidedDoubleDensity", 1440, 18, 2}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ti::testing
