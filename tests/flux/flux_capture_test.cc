// SPDX-License-Identifier: MIT
// RETRACK on flux captures of disks built by the fixtures: SCP and MFI images whose flux
// a seeded model made as real drives give it (jitter, a speed off and drifting, sectors
// damaged in some turns, dropouts, a 40-track disk in an 80-track drive). Each case gives
// the sectors expected, the lines and the status.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/flux_image_builder.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"

namespace ti::testing {
namespace {

constexpr std::size_t kSector = 256;
constexpr int kExitDamage = 4;

struct Disk {
  unsigned total, per_track, tracks_per_side, sides;
};
constexpr Disk kSssd{360, 9, 40, 1};
constexpr Disk kDsdd{1440, 18, 40, 2};
constexpr Disk kDssd80{1440, 9, 80, 2};

// Every sector from 2 on distinct and led by its own number.
std::string disk_sectors(const Disk& d) {
  SectorImageBuilder disk(static_cast<std::uint16_t>(d.total), static_cast<std::uint8_t>(d.per_track));
  disk.tracks_per_side(static_cast<std::uint8_t>(d.tracks_per_side))
      .sides(static_cast<std::uint8_t>(d.sides));
  disk.sector_data(2, numbered_sector_data(d.total, 11));
  return disk.build();
}

struct Place {
  unsigned track, sector;
};

struct FluxCase {
  const char* name;
  Disk disk;
  FluxCapture capture;
  std::vector<Place> damaged{};  // sectors kept as read, not compared
  std::string errors{};          // the error stream, after "retrack: DISK.<ext>: "
  int status = 0;
};

void PrintTo(const FluxCase& c, std::ostream* os) { *os << c.name; }

FluxModel drive(std::uint64_t seed, double jitter, double speed, double drift) {
  return FluxModel{.seed = seed, .jitter = jitter, .speed_error = speed, .drift = drift};
}

const char* const kDoubleStepped = "double-stepped, 80 tracks holding 40: every other track converted\n";
const char* const kDoubleStepped160 = "double-stepped, 160 tracks holding 80: every other track converted\n";

std::vector<FluxCase> flux_cases() {
  return {
      {"ScpFmJitterAndSpeed", kSssd, {.model = drive(1, 0.10, 0.02, 0.01)}},
      {"ScpMfmJitterAndSpeed", kDsdd, {.model = drive(2, 0.10, -0.02, 0.01)}},
      {"ScpFmSlowDrive", kSssd, {.model = drive(3, 0.10, 0.03, 0.0)}},
      {"ScpMfmFastDriveDrifting", kDsdd, {.model = drive(4, 0.10, -0.015, 0.015)}},
      // Rounding each interval to the nominal cell fails here: four MFM cells read as
      // five.
      {"ScpMfmEightPercentSlow", kDsdd, {.turns = 1, .model = drive(5, 0.05, 0.08, 0.0)}},
      {"ScpMfmEightPercentFast", kDsdd, {.turns = 1, .model = drive(6, 0.05, -0.08, 0.0)}},
      // MFI times are shares of a turn: the loop finds the speed from the flux alone.
      {"MfiMfmEightPercentSlow", kDsdd, {.mfi = true, .model = drive(7, 0.05, 0.08, 0.0)}},
      {"MfiFmJitterAndSpeed", kSssd, {.mfi = true, .model = drive(8, 0.10, -0.03, 0.0)}},
      // FM this fast and jittered puts some intervals where only MFM's should be: the ID
      // fields tell.
      {"MfiFmEightPercentFast", kSssd, {.mfi = true, .model = drive(27, 0.10, -0.08, 0.0)}},
      {"MfiFmEightPercentSlow", kSssd, {.mfi = true, .model = drive(28, 0.10, 0.08, 0.0)}},
      {"MfiMfmEightPercentFastJittered", kDsdd, {.mfi = true, .model = drive(29, 0.10, -0.08, 0.0)}},
      {"ScpNotFromTheIndex", kDsdd,
       {.model = drive(9, 0.08, 0.01, 0.01), .from_index = false, .start = 0.37}},
      {"ScpCoarserTicks", kSssd, {.model = drive(10, 0.05, 0.0, 0.0), .scp_resolution = 1}},
      {"ScpSingleSidedNumberedOneAfterTheOther", kSssd,
       {.model = drive(11, 0.05, 0.0, 0.0), .scp_one_after_the_other = true}},
      {"DamagedInOneTurnOnly", kDsdd,
       {.model = drive(12, 0.08, 0.01, 0.0), .damage = {{.track = 5, .sector = 3, .turns = {0}}}}},
      {"DamagedInTwoTurnsOfThree", kSssd,
       {.model = drive(13, 0.08, 0.01, 0.0), .damage = {{.track = 7, .sector = 8, .turns = {0, 1}}}}},
      {"DamagedInEveryTurn", kDsdd,
       {.model = drive(14, 0.08, 0.01, 0.0), .damage = {{.track = 5, .sector = 3}}},
       {{5, 3}},
       "sector 3 on track 5: bad check bytes in its data field, kept as read\n"
       "sector 3 on track 5: no revolution of 3 reads it good: the best copy kept, from "
       "revolution 1\n",
       kExitDamage},
      {"MfiDamaged", kSssd,
       {.mfi = true, .model = drive(15, 0.05, 0.0, 0.0), .damage = {{.track = 9, .sector = 4}}},
       {{9, 4}},
       "sector 4 on track 9: bad check bytes in its data field, kept as read\n",
       kExitDamage},
      // A stretch without flux costs only the sector it covers.
      {"DropoutInOneTurn", kDsdd,
       {.model = drive(22, 0.08, 0.01, 0.0),
        .damage = {{.track = 20, .sector = 9, .turns = {1}, .dropout = true}}}},
      {"DropoutInEveryTurn", kDsdd,
       {.model = drive(23, 0.08, -0.01, 0.01),
        .damage = {{.track = 20, .sector = 9, .dropout = true}}},
       {{20, 9}},
       "sector 9 on track 20: bad check bytes in its data field, kept as read\n"
       "sector 9 on track 20: no revolution of 3 reads it good: the best copy kept, from "
       "revolution 1\n",
       kExitDamage},
      {"FmDropoutInEveryTurn", kSssd,
       {.turns = 2, .model = drive(24, 0.08, 0.02, 0.0),
        .damage = {{.track = 3, .sector = 0, .dropout = true}}},
       {{3, 0}},
       "sector 0 on track 3: bad check bytes in its data field, kept as read\n"
       "sector 0 on track 3: no revolution of 2 reads it good: the best copy kept, from "
       "revolution 1\n",
       kExitDamage},
      {"FortyTracksTwiceInAnEightyTrackDrive", kSssd,
       {.model = drive(16, 0.05, 0.01, 0.0), .in_between = InBetween::twice},
       {}, kDoubleStepped},
      {"FortyTracksTwiceInMfi", kDsdd,
       {.mfi = true, .model = drive(17, 0.05, 0.0, 0.0), .in_between = InBetween::twice},
       {}, kDoubleStepped160},
      // The cylinder between holds the track again: more turns of it.
      {"FortyTracksTwiceTheFirstCopyDamaged", kDsdd,
       {.model = drive(25, 0.08, 0.01, 0.0), .in_between = InBetween::twice,
        .damage = {{.track = 12, .sector = 7, .first_copy_only = true}}},
       {}, kDoubleStepped160},
      {"FortyTracksTwiceBothCopiesDamaged", kSssd,
       {.turns = 2, .model = drive(26, 0.08, 0.01, 0.0), .in_between = InBetween::twice,
        .damage = {{.track = 12, .sector = 7}}},
       {{12, 7}},
       std::string(kDoubleStepped) +
           "sector 7 on track 12: bad check bytes in its data field, kept as read\n"
           "sector 7 on track 12: no revolution of 4 reads it good: the best copy kept, from "
           "revolution 1\n",
       kExitDamage},
      // The head between two tracks read the next: its ID fields name another cylinder, and
      // its sectors are no copies of this one's.
      {"FortyTracksOddOnesHoldingTheNext", kSssd,
       {.model = drive(30, 0.05, 0.01, 0.0), .in_between = InBetween::next,
        .damage = {{.track = 12, .sector = 7, .first_copy_only = true}}},
       {{12, 7}},
       std::string(kDoubleStepped) +
           "sector 7 on track 12: bad check bytes in its data field, kept as read\n"
           "sector 7 on track 12: no revolution of 6 reads it good: the best copy kept, from "
           "revolution 1\n",
       kExitDamage},
      // The twin's copy reads best (the first's ID field is bad too): kept, from the twin's
      // first turn, counted after the first cylinder's turns.
      {"FortyTracksTwiceTheBestCopyInTheTwin", kSssd,
       {.turns = 2, .model = drive(31, 0.08, 0.01, 0.0), .in_between = InBetween::twice,
        .damage = {{.track = 12, .sector = 7},
                   {.track = 12, .sector = 7, .id_field = true, .first_copy_only = true}}},
       {{12, 7}},
       std::string(kDoubleStepped) +
           "sector 7 on track 12: bad check bytes in its data field, kept as read\n"
           "sector 7 on track 12: no revolution of 4 reads it good: the best copy kept, from "
           "revolution 3\n",
       kExitDamage},
      {"FortyTracksOddOnesAbsent", kDsdd,
       {.model = drive(18, 0.05, 0.01, 0.0), .in_between = InBetween::absent},
       {}, kDoubleStepped160},
      {"FortyTracksOddOnesWithoutFlux", kSssd,
       {.model = drive(19, 0.05, 0.01, 0.0), .in_between = InBetween::blank},
       {}, kDoubleStepped},
      {"FortyTracksOddOnesNoise", kSssd,
       {.model = drive(20, 0.05, 0.01, 0.0), .in_between = InBetween::noise},
       {}, kDoubleStepped},
      // The volume information block says one side: the second head's tracks are none of
      // the disk's.
      {"SingleSidedCapturedWithBothHeads", kSssd,
       {.model = drive(32, 0.05, 0.01, 0.0), .blank_side_1 = true}},
      {"EightyTracksDoubleSided", kDssd80, {.turns = 2, .model = drive(21, 0.08, 0.02, 0.01)}},
  };
}

class FluxCaptureTest : public ::testing::TestWithParam<FluxCase> {};

TEST_P(FluxCaptureTest, ConvertsToItsDisk) {
  const FluxCase& c = GetParam();
  const std::string sectors = disk_sectors(c.disk);
  const std::string name = c.capture.mfi ? "DISK.MFI" : "DISK.SCP";
  ScratchDir dir;
  write_file(dir / name, flux_image_from_sectors(sectors, c.capture));

  ProgramResult result = run_program({retrack_binary(), {name}, dir.path()});

  EXPECT_EQ(result.exit_status, c.status) << result.output << result.errors;
  EXPECT_EQ(result.output, "\r\nRETRACK v1.00\r\n\r\nConverting  " + name + " > DISK.V9\r\n");
  std::string errors;
  for (std::size_t from = 0; from < c.errors.size();) {
    const std::size_t end = c.errors.find('\n', from) + 1;
    errors += "retrack: " + name + ": " + c.errors.substr(from, end - from);
    from = end;
  }
  EXPECT_EQ(result.errors, errors);
  const std::string output = read_file(dir / "DISK.V9");
  ASSERT_EQ(output.size(), sectors.size());
  for (std::size_t at = 0; at < sectors.size(); at += kSector) {
    const unsigned track = static_cast<unsigned>(at / kSector / c.disk.per_track);
    const unsigned sector = static_cast<unsigned>(at / kSector % c.disk.per_track);
    bool damaged = false;
    for (const Place& p : c.damaged) damaged |= p.track == track && p.sector == sector;
    const bool same = output.compare(at, kSector, sectors, at, kSector) == 0;
    EXPECT_EQ(same, !damaged) << "track " << track << ", sector " << sector;
  }
}

INSTANTIATE_TEST_SUITE_P(Captures, FluxCaptureTest, ::testing::ValuesIn(flux_cases()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ti::testing
