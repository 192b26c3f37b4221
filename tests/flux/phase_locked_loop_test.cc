// SPDX-License-Identifier: MIT
// The loop on intervals given by hand: the cells of each interval, noise passed over, a
// dropout counted in cells and bounded by the room the track is given; and on runs of a
// fixed generator: heavy jitter followed, data found again after a burst of noise.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "flux/phase_locked_loop.h"

namespace ti {
namespace {

constexpr double kCell = 80;  // an MFM cell of 2 µs in SCP's ticks of 25 ns

// The cells as '0' and '1'.
std::string cells_of(const std::vector<std::uint32_t>& intervals, std::size_t* count = nullptr) {
  PhaseLockedLoop loop(kCell, 4);
  std::uint64_t total = 0;
  for (std::uint32_t d : intervals) total += d;
  std::vector<unsigned char> out(loop.most_cells(total, intervals.size()) / 8 + 16, 0);
  loop.feed(intervals.data(), intervals.size(), out.data());
  loop.finish(out.data());
  if (count) *count = loop.cells();
  std::string cells;
  for (std::size_t i = 0; i < loop.cells() && i < 4096; ++i)
    cells += (out[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
  return cells;
}

struct LoopCase {
  const char* name;
  std::vector<std::uint32_t> intervals;
  std::string cells;
};
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

const std::vector<LoopCase> kCases = {
    {"WholeCells", {160, 240, 320, 160}, "01" "001" "0001" "01"},
    // Off by up to 10 % of a cell either way: still the same cells.
    {"Jittered", {168, 232, 328, 152, 248}, "01" "001" "0001" "01" "001"},
    // A transition a fifth of a cell behind the one before is noise: its time goes on.
    {"NoiseBetween", {160, 16, 224, 160}, "01" "001" "01"},
    // Noise nearly half a cell behind: its whole time goes on, the next transition 2.7
    // cells on.
    {"NoiseNearlyHalfACellBehind", {160, 38, 176, 160}, "01" "001" "01"},
    // Five cells, one beyond MFM's runs as damage makes them, still keep the sync: the
    // transition after finds its place from it.
    {"OneCellBeyondTheLongestRun", {160, 432, 194, 160}, "01" "00001" "001" "01"},
    // Twenty cells without flux: counted, and the next ones read as before.
    {"Dropout", {160, 1600, 160, 240}, "01" "00000000000000000001" "01" "001"},
};

class LoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopTest, GivesTheCells) { EXPECT_EQ(cells_of(GetParam().intervals), GetParam().cells); }

INSTANTIATE_TEST_SUITE_P(Intervals, LoopTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Runs of 2 to 4 MFM cells, chosen by a fixed generator, each transition off its place by
// up to jitter % of a cell, from a drive speed % slow; after a burst of `noise`
// transitions 0.7 cells apart. The cells that the runs are.
struct Runs {
  std::vector<std::uint32_t> intervals;
  std::string cells;
};
Runs mfm_runs(std::uint64_t seed, int count, int jitter, int speed, int noise) {
  Runs runs{std::vector<std::uint32_t>(static_cast<std::size_t>(noise), 56), ""};
  auto next = [&] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int>((seed >> 33) % 1024);
  };
  int cell = 0;
  double before = 0;
  for (int i = 0; i < count; ++i) {
    const int n = 2 + next() % 3;
    cell += n;
    runs.cells += std::string(static_cast<std::size_t>(n - 1), '0') + "1";
    const double at = (cell + (next() % (2 * jitter + 1) - jitter) / 100.0) * (100 + speed) / 100.0;
    runs.intervals.push_back(static_cast<std::uint32_t>(std::lround((at - before) * kCell)));
    before = at;
  }
  return runs;
}

// Jitter of a quarter of a cell either way, on a drive 5 % slow: the period moves by a
// share of each offset spread over the interval's cells, and stays on the cells.
TEST(LoopTrackingTest, ReadsHeavyJitter) {
  const Runs runs = mfm_runs(6, 300, 25, 5, 0);
  EXPECT_EQ(cells_of(runs.intervals), runs.cells);
}

// Noise pulls the period short, to the window's edge and no further: the data after it is
// found again.
TEST(LoopTrackingTest, FindsTheDataAgainAfterABurstOfNoise) {
  const Runs runs = mfm_runs(2, 400, 5, 0, 20);
  const std::string cells = cells_of(runs.intervals);
  ASSERT_GE(cells.size(), 300u);
  EXPECT_EQ(cells.substr(cells.size() - 300), runs.cells.substr(runs.cells.size() - 300));
}

// Intervals of nearly an hour each: the track ends where its room does, whatever the
// image claims.
TEST(LoopBoundsTest, DropoutsOfHoursEndTheTrackAtItsRoom) {
  std::size_t count = 0;
  cells_of({160, 4000000000u, 4000000000u, 4000000000u, 160}, &count);
  EXPECT_LE(count, PhaseLockedLoop::kMostCells);
  EXPECT_GT(count, PhaseLockedLoop::kMostCells / 2);
}

}  // namespace
}  // namespace ti
