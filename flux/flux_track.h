// SPDX-License-Identifier: MIT
#pragma once
// One track as a flux reader captured it: the time from each flux transition to the
// next, over one or more turns of the disk, in the ticks of the image's clock.
//
// The turns are kept as one stream, in the order they were read: a sector that a turn's
// start cuts in two (a capture that did not start at the index) is read across it, from
// the end of one turn into the next.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ti {

struct FluxTrack {
  std::vector<std::uint32_t> intervals;  // ticks from one transition to the next
  // For each turn, the count of intervals up to its end (the last is intervals.size()).
  std::vector<std::size_t> turn_ends;
  double tick_ns = 1.0;   // the length of a tick
  double turn_ticks = 0;  // the ticks of one turn as measured, 0 when unknown
  std::uint64_t total_ticks = 0;  // the sum of the intervals

  void clear() {
    intervals.clear();
    turn_ends.clear();
    turn_ticks = 0;
    total_ticks = 0;
  }
  bool empty() const { return intervals.empty(); }
};

}  // namespace ti
