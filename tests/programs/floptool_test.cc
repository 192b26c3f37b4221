// SPDX-License-Identifier: MIT
// The HFE images retrack writes read by another tool: MAME's floptool, which reads HFE
// images of 80 cylinders (not 40: it double-steps none), converts each to the sector
// image it was written from.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"

namespace ti::testing {
namespace {

constexpr std::size_t kSector = 256;

struct Disk {
  const char* name;
  unsigned sides;
  unsigned sectors_per_track;
};

class FloptoolTest : public ::testing::TestWithParam<Disk> {};

TEST_P(FloptoolTest, ReadsAnEightyTrackHfeToItsSectorImage) {
  const Disk& disk = GetParam();
  const unsigned total = 80 * disk.sides * disk.sectors_per_track;
  SectorImageBuilder builder(static_cast<std::uint16_t>(total),
                             static_cast<std::uint8_t>(disk.sectors_per_track));
  builder.tracks_per_side(80).sides(static_cast<std::uint8_t>(disk.sides));
  builder.sector_data(2, pattern_data((total - 2) * kSector, total));
  const std::string sectors = builder.build();
  ScratchDir dir;
  write_file(dir / "DISK.DSK", sectors);
  ASSERT_EQ(run_program({retrack_binary(), {"--to=hfe", "disk"}, dir.path(), {}}).exit_status, 0);
  ProgramResult read = run_program(
      {"/usr/bin/floptool", {"flopconvert", "hfe", "ti99", "DISK.HFE", "OUT.DSK"}, dir.path(), {}});
  ASSERT_EQ(read.exit_status, 0) << "floptool (package mame-tools): " << read.output << read.errors;
  EXPECT_TRUE(read_file(dir / "OUT.DSK") == sectors) << "floptool's sector image differs";
}

const Disk kDisks[] = {
    {"SingleSidedFm", 1, 9},
    {"DoubleSidedFm", 2, 9},
    {"DoubleSidedMfm", 2, 18},
};

INSTANTIATE_TEST_SUITE_P(Hfe, FloptoolTest, ::testing::ValuesIn(kDisks),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ti::testing
