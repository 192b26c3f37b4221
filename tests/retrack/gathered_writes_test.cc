// SPDX-License-Identifier: MIT
// RETRACK writes the tracks that its track buffer holds together in one gathered write,
// the first side's in ascending and the second side's in descending order, and the sector
// image is the one the track image was made from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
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

// The fault host without a fault, counting the gathered writes and what they carried.
class GatherCountingHost : public FaultHost {
 public:
  long write_gather_at(Handle h, std::uint64_t offset, const HostSlice* slices,
                       std::size_t count) override {
    ++gathers;
    return FaultHost::write_gather_at(h, offset, slices, count);
  }
  int gathers = 0;
};

struct GatherCase {
  const char* name;
  unsigned total, per_track, sides;
  Density density;
  int most_writes;  // 1 a track before: 40 a side
};

void PrintTo(const GatherCase& c, std::ostream* os) { *os << c.name; }

class GatheredWrites : public ::testing::TestWithParam<GatherCase> {
 protected:
  void SetUp() override {
    if (const char* comspec = std::getenv("COMSPEC")) saved_ = comspec;
    set_environment("COMSPEC", std::nullopt);  // the built-in listing
  }
  void TearDown() override {
    if (saved_) set_environment("COMSPEC", saved_);
  }

 private:
  std::optional<std::string> saved_;
};

TEST_P(GatheredWrites, SeveralTracksToAWriteInTheirPlaces) {
  const GatherCase& c = GetParam();
  SectorImageBuilder disk(static_cast<std::uint16_t>(c.total), static_cast<std::uint8_t>(c.per_track));
  disk.tracks_per_side(40).sides(static_cast<std::uint8_t>(c.sides));
  disk.add_file({.name = "DATA"}, pattern_data((c.total - 40) * 256, 3), 5);
  const std::string sectors = disk.build();
  ScratchDir scratch;
  write_file(scratch / "DISK.DSK", track_image_from_sectors(sectors, {c.density, CheckBytes::crc, {}}));
  GatherCountingHost host;
  int status = 0;
  {
    CurrentDirectory cd(scratch.path());
    status = run_batch(retrack_settings(), host, {"DISK"});
  }
  EXPECT_EQ(status, 0) << host.output << host.errors;
  EXPECT_EQ(read_file(scratch / "DISK.V9"), sectors);
  EXPECT_LE(host.gathers, c.most_writes);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, GatheredWrites,
    ::testing::Values(GatherCase{"fm_single_sided", 360, 9, 1, Density::fm, 3},
                      GatherCase{"mfm_double_sided", 1440, 18, 2, Density::mfm, 22}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ti::testing
