// SPDX-License-Identifier: MIT
#include "flux/phase_locked_loop.h"

#include <cmath>

namespace ti {
namespace {

// Writes the top 32 of bits into out, most significant byte first.
inline void store_32(unsigned char* out, std::uint64_t bits) {
  out[0] = static_cast<unsigned char>(bits >> 24);
  out[1] = static_cast<unsigned char>(bits >> 16);
  out[2] = static_cast<unsigned char>(bits >> 8);
  out[3] = static_cast<unsigned char>(bits);
}

// 1/n for the cells of an interval that keeps the sync.
constexpr double kShare[] = {0, 1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 5, 1.0 / 6, 1.0 / 7,
                             1.0 / 8};
constexpr unsigned kMostKept = 8;

}  // namespace

PhaseLockedLoop::PhaseLockedLoop(double cell_ticks, unsigned longest_run)
    : nominal_per_tick_(1.0 / cell_ticks),
      per_tick_(1.0 / cell_ticks),
      lowest_(1.0 / (cell_ticks * (1 + kWindow))),
      highest_(1.0 / (cell_ticks * (1 - kWindow))),
      longest_run_(longest_run + 1 < kMostKept ? longest_run + 1 : kMostKept) {}

std::size_t PhaseLockedLoop::most_cells(std::uint64_t total_ticks, std::size_t count) const {
  // Each interval gives at most its ticks at the shortest period, rounded up, and one.
  return static_cast<std::size_t>(static_cast<double>(total_ticks) * highest_) + count + 64;
}

void PhaseLockedLoop::feed(const std::uint32_t* intervals, std::size_t count,
                           unsigned char* out) {
  double per_tick = per_tick_;
  double carry = carry_;
  std::uint64_t held = held_;
  unsigned bits = held_bits_;
  unsigned char* at = out + written_;
  const double lowest = lowest_;
  const double highest = highest_;
  const unsigned longest = longest_run_;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = intervals[i] * per_tick + carry;  // cells since the last clock edge
    if (x < 0.5) {  // within the cell of the transition before: noise
      carry = x;
      continue;
    }
    auto n = static_cast<std::uint64_t>(x + 0.5);
    const double off = x - static_cast<double>(n);  // -0.5 to 0.5 of a cell
    if (n <= longest) {
      // Late (off > 0): the period is longer than the clock's, the cells a tick fewer.
      per_tick -= per_tick * kFrequencyGain * off * kShare[n];
      per_tick = per_tick < lowest ? lowest : (per_tick > highest ? highest : per_tick);
      carry = off * (1 - kPhaseGain);
    } else {
      carry = 0;  // the sync lost: the next transition sets the phase again
      // Zeros in whole words first, for a dropout of any length.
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
  // cells() still counts what finish wrote, as before.
}

}  // namespace ti
