// SPDX-License-Identifier: MIT
#include "flux/phase_locked_loop.h"

#include <algorithm>
#include <cmath>

namespace ti {
namespace {

// Writes the low 32 of bits into out, most significant byte first.
inline void store_32(unsigned char* out, std::uint64_t bits) {
  out[0] = static_cast<unsigned char>(bits >> 24);
  out[1] = static_cast<unsigned char>(bits >> 16);
  out[2] = static_cast<unsigned char>(bits >> 8);
  out[3] = static_cast<unsigned char>(bits);
}

// The share of the offset carried into the next interval, in 256ths.
constexpr std::int64_t kCarried =
    static_cast<std::int64_t>((1 - PhaseLockedLoop::kPhaseGain) * 256 + 0.5);

}  // namespace

// A cell shorter than a tick (an image whose ticks make no sense for the recording) is
// taken as one tick, which keeps the fixed point within its range.
PhaseLockedLoop::PhaseLockedLoop(double cell_ticks, unsigned longest_run)
    : cell_ticks_(cell_ticks > 1 ? cell_ticks : 1),
      longest_run_(longest_run + 1 < kMostKept ? longest_run + 1 : kMostKept) {
  cell_ticks = cell_ticks_;
  const double nominal = static_cast<double>(kCell) / cell_ticks;
  per_tick_ = static_cast<std::int64_t>(nominal);
  lowest_ = static_cast<std::int64_t>(nominal / (1 + kWindow));
  highest_ = static_cast<std::int64_t>(nominal / (1 - kWindow));
  for (std::size_t n = 1; n <= kMostKept; ++n)
    step_[n] = static_cast<std::int64_t>(nominal * kFrequencyGain / static_cast<double>(n));
  // Fixed point holds an interval while its cells stay well below 2^31.
  const double fast = std::ldexp(1.0, 30) * cell_ticks * (1 - kWindow);
  longest_fast_ = fast >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(fast);
}

std::size_t PhaseLockedLoop::most_cells(std::uint64_t total_ticks, std::size_t count) {
  // Each interval gives at most its ticks at the shortest period, rounded up, and one.
  const double shortest = cell_ticks_ * (1 - kWindow);
  const double most = static_cast<double>(total_ticks) / shortest + 2.0 * static_cast<double>(count) + 64;
  room_ = most < static_cast<double>(kMostCells) ? static_cast<std::size_t>(most) : kMostCells;
  return room_;
}

void PhaseLockedLoop::feed(const std::uint32_t* intervals, std::size_t count,
                           unsigned char* out) {
  std::int64_t per_tick = per_tick_;
  std::int64_t carry = carry_;
  std::uint64_t held = held_;
  unsigned bits = held_bits_;
  unsigned char* at = out + written_;
  const std::int64_t lowest = lowest_;
  const std::int64_t highest = highest_;
  const std::uint64_t longest = longest_run_;
  const std::uint32_t longest_fast = longest_fast_;
  // The room left, in cells, with a word held back for what is held.
  auto room_left = [&]() -> std::uint64_t {
    const std::uint64_t used = static_cast<std::uint64_t>(at - out) * 8 + bits + 64;
    return used < room_ ? room_ - used : 0;
  };
  std::size_t i = 0;
  while (i < count) {
    // A stretch of intervals that cannot outrun the room: each that keeps the sync gives
    // at most kMostKept cells; one that does not ends the stretch.
    const std::uint64_t room = room_left();
    if (room <= kMostKept) break;  // the track ends here
    const std::size_t stretch_end =
        i + static_cast<std::size_t>(std::min<std::uint64_t>(count - i, room / kMostKept));
    for (; i < stretch_end; ++i) {
      const std::uint32_t d = intervals[i];
      std::uint64_t n = 0;
      bool lost = false;
      if (d > longest_fast) {
        // Far beyond any run of the recording: counted in floating point.
        const double cells = static_cast<double>(d) * static_cast<double>(per_tick) / kCell;
        n = cells < 1e15 ? static_cast<std::uint64_t>(cells + 0.5) : std::uint64_t{1} << 50;
        lost = true;
      } else {
        const std::int64_t x = static_cast<std::int64_t>(d) * per_tick + carry;  // cells, fixed
        if (x < kHalf) {  // within the cell of the transition before: noise
          carry = x;
          continue;
        }
        n = static_cast<std::uint64_t>((x + kHalf) >> kFraction);
        const std::int64_t off = x - static_cast<std::int64_t>(n << kFraction);  // -1/2 to 1/2
        if (n <= longest) {
          // Late (off > 0): the period is longer than the clock's, the cells a tick fewer.
          per_tick -= (off * step_[n]) >> kFraction;
          per_tick = per_tick < lowest ? lowest : (per_tick > highest ? highest : per_tick);
          carry = (off * kCarried) >> 8;
        } else {
          lost = true;
        }
      }
      if (lost) {
        // A dropout: the sync is lost, the next transition sets the phase again. Its
        // zeros go in whole words, as far as the room goes.
        carry = 0;
        const std::uint64_t left = room_left();
        if (n > left) n = left;
        while (n > 32) {
          held <<= 32;
          store_32(at, held >> bits);
          at += 4;
          n -= 32;
        }
      }
      held = (held << n) | 1u;
      bits += static_cast<unsigned>(n);
      if (bits >= 32) {
        bits -= 32;
        store_32(at, held >> bits);
        at += 4;
      }
      if (lost) {
        ++i;
        break;  // the stretch's room is spent: measured again
      }
    }
  }
  per_tick_ = per_tick;
  carry_ = carry;
  held_ = held;
  held_bits_ = bits;
  written_ = static_cast<std::size_t>(at - out);
}

void PhaseLockedLoop::finish(unsigned char* out) {
  unsigned char* at = out + written_;
  unsigned bits = held_bits_;
  while (bits >= 8) {
    bits -= 8;
    *at++ = static_cast<unsigned char>(held_ >> bits);
  }
  if (bits > 0) *at = static_cast<unsigned char>(held_ << (8 - bits));
}

}  // namespace ti
