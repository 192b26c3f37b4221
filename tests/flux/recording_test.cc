// SPDX-License-Identifier: MIT
// The recording as the flux's timing tells it: the drive's speed from the turn it
// measured, when that is a drive's; FM or MFM from the share of intervals three MFM cells
// long, at whatever speed the drive turned.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "flux/recording.h"

namespace ti {
namespace {

constexpr double kTickNs = 25.0;  // SCP's tick

struct ScaleCase {
  const char* name;
  double turn_ms;  // as the image measured it; 0: not measured
  double scale;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ScaleCase> kScales = {
    {"ThreeHundredRpm", 200, 1.0},
    {"ThreeHundredSixtyRpm", 200.0 / 1.2, 1.0 / 1.2},
    {"EightPercentSlow", 216, 1.08},
    {"NotMeasured", 0, 1.0},
    // No drive turns this slowly or this fast: the measure is not a turn's.
    {"LongerThanADrivesTurn", 1000, 1.0},
    {"ShorterThanADrivesTurn", 100, 1.0},
};

class TimeScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(TimeScaleTest, FollowsTheDrive) {
  FluxTrack track;
  track.tick_ns = kTickNs;
  track.turn_ticks = GetParam().turn_ms * 1e6 / kTickNs;
  EXPECT_NEAR(time_scale(track), GetParam().scale, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Turns, TimeScaleTest, ::testing::ValuesIn(kScales),
                         [](const auto& row) { return std::string(row.param.name); });

struct RecordingCase {
  const char* name;
  std::vector<double> pattern_us;  // at 300 rpm, repeated over the track
  double rpm;
  bool mfm;
};
void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.name; }

std::vector<double> mostly_fours(std::size_t fours, std::size_t sixes) {
  std::vector<double> pattern(fours, 4.0);
  pattern.insert(pattern.end(), sixes, 6.0);
  return pattern;
}

const std::vector<RecordingCase> kRecordings = {
    {"Fm", {4, 8, 4, 4, 8}, 300, false},
    {"Mfm", {4, 6, 8, 4, 6, 4}, 300, true},
    // Sectors of zeros: MFM's 6 µs only in the gaps and marks, a few percent.
    {"MfmOfZeros", mostly_fours(95, 5), 300, true},
    {"FewerThanTwoPercentInTheBand", mostly_fours(99, 1), 300, false},
    // At 360 rpm FM's 8 µs last 6.7, which is MFM's band at 300 rpm.
    {"FmAtThreeHundredSixtyRpm", {4, 8, 4, 4, 8}, 360, false},
    {"MfmAtThreeHundredSixtyRpm", {4, 6, 8, 4, 6, 4}, 360, true},
    {"NoFlux", {}, 300, false},
};

class LooksMfmTest : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(LooksMfmTest, TellsTheRecording) {
  const RecordingCase& c = GetParam();
  const double scale = 300 / c.rpm;
  FluxTrack track;
  track.tick_ns = kTickNs;
  track.turn_ticks = 200e6 * scale / kTickNs;
  for (std::size_t i = 0; !c.pattern_us.empty() && i < 30000; ++i)
    track.intervals.push_back(
        static_cast<std::uint32_t>(c.pattern_us[i % c.pattern_us.size()] * 1000 * scale / kTickNs));
  EXPECT_EQ(looks_mfm(track), c.mfm);
}

INSTANTIATE_TEST_SUITE_P(Flux, LooksMfmTest, ::testing::ValuesIn(kRecordings),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ti
