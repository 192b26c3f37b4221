// SPDX-License-Identifier: MIT
#pragma once
// From flux to cells: a phase-locked loop that finds the cells of a recording in the
// times between its flux transitions, as a drive's data separator does.
//
// The loop keeps a clock: a cell period, and the place of the last clock edge. Each
// interval between two transitions is counted in cells of that clock and rounded: that
// many cells, all 0 but the last, which is the transition's 1. What the transition lies
// off its cell's centre moves the clock: most of it moves its phase at once (the rest is
// carried into the next interval), a small part its period, so that the clock follows a
// drive that turns too fast or too slow, or drifts, while a single transition off its
// place by jitter barely moves it. The period is held within a window around the
// nominal cell. An interval far longer than the recording allows (a dropout: no flux for
// a stretch) is counted in cells all the same, but moves the clock not at all: the sync
// is lost there, and the transitions after it find their place again on their own.
// A transition closer than half a cell behind the last is noise and is passed over.
//
// The loop knows nothing of files and nothing of bytes: it reads intervals and writes
// cells, eight a byte, the first in the top bit.
#include <cstddef>
#include <cstdint>

namespace ti {

class PhaseLockedLoop {
 public:
  // The share of a transition's distance from its cell's centre that moves the clock's
  // phase at once, and the share that moves its period.
  static constexpr double kPhaseGain = 0.65;
  static constexpr double kFrequencyGain = 0.05;
  // How far the period may move from the nominal cell, either way: the ±3 % of a drive's
  // speed, the 8 % of a badly kept one, and room besides.
  static constexpr double kWindow = 0.15;

  // cell_ticks: the nominal cell in the ticks of the intervals; longest_run: the most
  // cells a transition of the recording may lie from the one before (2 in FM, 4 in MFM).
  PhaseLockedLoop(double cell_ticks, unsigned longest_run);

  // The most cells a track is given: 32 turns of MFM, and room besides. A track whose
  // flux would give more (an image that claims dropouts of hours) ends there.
  static constexpr std::size_t kMostCells = std::size_t{1} << 23;

  // The room that out must have for feed: the most cells that total_ticks of flux in
  // count intervals can give, or kMostCells when that is less.
  std::size_t most_cells(std::uint64_t total_ticks, std::size_t count);

  // Reads count intervals and writes their cells into out from cell cells() on, the
  // clock going on from where the last feed left it. out must have room for
  // most_cells(...) of everything fed; its bytes must start as zero. Cells beyond that
  // room are not written: the track ends there.
  void feed(const std::uint32_t* intervals, std::size_t count, unsigned char* out);
  // The cells written so far. After the last feed, finish() writes out what is held.
  std::size_t cells() const { return written_ * 8 + held_bits_; }
  void finish(unsigned char* out);

 private:
  // The loop counts in fixed point, 2^32 to a cell: integer steps keep the chain from
  // one interval to the next short, which is what bounds its speed.
  static constexpr unsigned kFraction = 32;
  static constexpr std::int64_t kCell = std::int64_t{1} << kFraction;
  static constexpr std::int64_t kHalf = kCell / 2;
  static constexpr std::size_t kMostKept = 8;  // the longest run the table below serves

  double cell_ticks_;
  std::size_t room_ = kMostCells;  // the cells out has room for, from most_cells
  std::int64_t per_tick_;  // cells a tick, fixed point
  std::int64_t lowest_;    // the window's bounds of per_tick_
  std::int64_t highest_;
  // For an interval of n cells that keeps the sync: how much a cell's worth of offset
  // moves per_tick_, fixed point (the frequency gain, shared over the n cells).
  std::int64_t step_[kMostKept + 1] = {};
  std::uint32_t longest_fast_ = 0;  // the longest interval counted in fixed point
  std::int64_t carry_ = 0;  // what the last transition lay off its clock edge, not yet taken
  unsigned longest_run_;
  std::uint64_t held_ = 0;  // cells not yet written, the newest in the low bit
  unsigned held_bits_ = 0;
  std::size_t written_ = 0;  // bytes of out written
};

}  // namespace ti
