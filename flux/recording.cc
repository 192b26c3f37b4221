// SPDX-License-Identifier: MIT
#include "flux/recording.h"

#include <algorithm>

namespace ti {
namespace {

// Turns between these are a drive's own speed; anything else is not a turn.
constexpr double kShortestTurnNs = 150e6;
constexpr double kLongestTurnNs = 240e6;
// The band of three MFM cells, jitter and drift included, which FM's 4 and 8 µs stay out
// of; and the share of the intervals in it above which the flux is MFM's (a track of
// MFM holds several percent there even where its sectors are all zeros).
constexpr double kBandLowNs = 5000;
constexpr double kBandHighNs = 7000;
constexpr std::size_t kSampled = 20000;
constexpr std::size_t kShareDivisor = 50;  // 2 %

}  // namespace

double time_scale(const FluxTrack& track) {
  const double turn = track.turn_ticks * track.tick_ns;
  return turn >= kShortestTurnNs && turn <= kLongestTurnNs ? turn / kTurnNs : 1.0;
}

bool looks_mfm(const FluxTrack& track) {
  const double ns_per_tick = track.tick_ns / time_scale(track);
  const auto low = static_cast<std::uint32_t>(kBandLowNs / ns_per_tick);
  const auto high = static_cast<std::uint32_t>(kBandHighNs / ns_per_tick);
  const std::size_t n = std::min(track.intervals.size(), kSampled);
  std::size_t in_band = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t d = track.intervals[i];
    in_band += d >= low && d <= high;
  }
  return n > 0 && in_band * kShareDivisor > n;
}

}  // namespace ti
