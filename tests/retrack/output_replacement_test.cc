// SPDX-License-Identifier: MIT
// RETRACK's sector image takes the place of an existing one only when its conversion is
// whole: it is written under a temporary name and renamed when done. A conversion that
// ends with a failure report leaves the old sector image as it was, and nothing else.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "batch/batch.h"
#include "retrack/retrack_settings.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti::testing {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitDamage = 4;
const TrackLayout kFm{Density::fm, CheckBytes::crc, {}};
const std::string kOld = "the sector image of an earlier run";

std::string small_disk(unsigned seed) {
  SectorImageBuilder disk(360, 9);
  disk.tracks_per_side(40).sides(1).sector_data(2, pattern_data(358 * 256, seed));
  return disk.build();
}

std::set<std::string> names_in(const ScratchDir& dir) {
  std::set<std::string> names;
  for (const std::string& path : walk_tree(dir.path())) names.insert(path);
  return names;
}

Fault fault_at(FaultPoint point, int error, int skip = 0) {
  Fault fault;
  fault.point = point;
  fault.error = error;
  fault.skip = skip;
  return fault;
}

struct FailureCase {
  const char* name;
  Fault fault;      // none: the image itself fails the conversion
  bool no_sectors_per_track;  // the volume information block gives 0 sectors a track
  std::string report;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The listing is made by the tools' own directory listing.
class FailedConversionTest : public ::testing::TestWithParam<FailureCase> {
 private:
  testing::ComspecRemoved comspec_removed_;
};

TEST_P(FailedConversionTest, LeavesTheOldSectorImageAsItWas) {
  const FailureCase& c = GetParam();
  ScratchDir dir;
  std::string sectors = small_disk(3);
  if (c.no_sectors_per_track) sectors[12] = '\0';
  write_file(dir / "DISK.DSK", track_image_from_sectors(small_disk(3), kFm, [&](RecordedSector& s,
                                                                                unsigned t) {
               if (t == 0 && s.sector == 0) s.data = sectors.substr(0, 256);
             }));
  write_file(dir / "DISK.V9", kOld);

  FaultHost host;
  host.fault = c.fault;
  int status;
  {
    CurrentDirectory cd(dir.path());
    status = run_batch(retrack_settings(), host, {"disk"});
  }

  EXPECT_EQ(status, kExitFailure) << host.output;
  EXPECT_NE(host.output.find(c.report), std::string::npos) << host.output;
  EXPECT_EQ(read_file(dir / "DISK.V9"), kOld);
  // The listing stays after a failure; the temporary sector image does not.
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"DISK.DSK", "DISK.V9", "~~~~~~~~.~~~"}));
}

const FailureCase kFailures[] = {
    {"DivisionByZero", Fault{}, true, "Division by zero in module RETRACK"},
    // The listing's write comes first, then the disk's tracks fill the disk.
    {"DiskFull", fault_at(FaultPoint::write, ENOSPC, 1), false,
     "Disk full in module RETRACK  at address 0003:0005"},
    {"RenameRefused", fault_at(FaultPoint::rename, EACCES), false,
     "Path/File access error in module RETRACK  at address 0003:0006"},
};

INSTANTIATE_TEST_SUITE_P(Failures, FailedConversionTest, ::testing::ValuesIn(kFailures),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Two images of one run that would write one sector image: the first one's stays, the
// second is not converted, a line says why, and the run ends with status 4.
TEST(OneOutputOfTwoImagesTest, TheSecondIsNotConverted) {
  ScratchDir dir;
  const std::string first = small_disk(1), second = small_disk(2);
  write_file(dir / "X.DSK", track_image_from_sectors(first, kFm));
  write_file(dir / "X.TRK", track_image_from_sectors(second, kFm));

  ProgramResult result = run_program({retrack_binary(), {"x.*"}, dir.path()});

  EXPECT_EQ(result.exit_status, kExitDamage) << result.output;
  EXPECT_NE(result.output.find("Converting  X.DSK > X.V9\r\nConverting  X.TRK > X.V9\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.errors,
            "retrack: X.TRK: not converted: X.V9 was written from another image in this run\n");
  EXPECT_TRUE(read_file(dir / "X.V9") == first);
}

// A sector image that an earlier run wrote is no obstacle: it is replaced whole.
TEST(OneOutputOfTwoImagesTest, AnOlderSectorImageIsReplaced) {
  ScratchDir dir;
  const std::string sectors = small_disk(4);
  write_file(dir / "X.DSK", track_image_from_sectors(sectors, kFm));
  write_file(dir / "X.V9", kOld);

  ProgramResult once = run_program({retrack_binary(), {"x"}, dir.path()});
  ProgramResult again = run_program({retrack_binary(), {"x"}, dir.path()});

  EXPECT_EQ(once.exit_status, 0) << once.output;
  EXPECT_EQ(again.exit_status, 0) << again.output;
  EXPECT_TRUE(read_file(dir / "X.V9") == sectors);
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"X.DSK", "X.V9"}));
}

// Names where the temporary sector image would go, planted before the run: the sector
// image is written under a name of its own, and what was planted stays as it was.
TEST(OneOutputOfTwoImagesTest, PlantedTemporaryNamesAreLeftAlone) {
  ScratchDir dir;
  const std::string sectors = small_disk(5);
  write_file(dir / "X.DSK", track_image_from_sectors(sectors, kFm));
  write_file(dir / "X.V9.~0", "planted");
  write_file(dir / "X.V9.~1", "planted too");

  ProgramResult result = run_program({retrack_binary(), {"x"}, dir.path()});

  EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
  EXPECT_TRUE(read_file(dir / "X.V9") == sectors);
  EXPECT_EQ(read_file(dir / "X.V9.~0"), "planted");
  EXPECT_EQ(read_file(dir / "X.V9.~1"), "planted too");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"X.DSK", "X.V9", "X.V9.~0", "X.V9.~1"}));
}

}  // namespace
}  // namespace ti::testing
