// SPDX-License-Identifier: MIT
#include "flux/phase_locked_loop.h"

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

std::size_t PhaseLockedLoop::most_cells(std::uint64_t total_ticks, std::size_t count) const {
  // Each interval gives at most its ticks at the shortest period, rounded up, and one.
  const double shortest = cell_ticks_ * (1 - kWindow);
  return static_cast<std::size_t>(static_cast<double>(total_ticks) / shortest) + 2 * count + 64;
}

// A dropout: n cells, the last the transition; the zeros in whole words first.
void PhaseLockedLoop::write_dropout(std::uint64_t n, unsigned char*& at) {
  while (n > 32) {
    held_ <<= 32;
    store_32(at, held_ >> held_bits_);
    at += 4;
    n -= 32;
  }
  held_ = (held_ << n) | 1u;
  held_bits_ += static_cast<unsigned>(n);
  if (held_bits_ >= 32) {
    held_bits_ -= 32;
    store_32(at, held_ >> held_bits_);
    at += 4;
  }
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
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t d = intervals[i];
    if (d > longest_fast) {
      // Far beyond any run of the recording: a dropout, counted in floating point; the
      // sync is lost, and the next transition sets the phase again.
      const double cells = static_cast<double>(d) * static_cast<double>(per_tick) / kCell;
      held_ = held;
      held_bits_ = bits;
      write_dropout(static_cast<std::uint64_t>(cells + 0.5), at);
      held = held_;
      bits = held_bits_;
      carry = 0;
      continue;
    }
    const std::int64_t x = static_cast<std::int64_t>(d) * per_tick + carry;  // cells, fixed
    if (x < kHalf) {  // within the cell of the transition before: noise
      carry = x;
      continue;
    }
    auto n = static_cast<std::uint64_t>((x + kHalf) >> kFraction);
    const std::int64_t off = x - static_cast<std::int64_t>(n << kFraction);  // -1/2 to 1/2
    if (n <= longest) {
      // Late (off > 0): the period is longer than the clock's, the cells a tick fewer.
      per_tick -= (off * step_[n]) >> kFraction;
      per_tick = per_tick < lowest ? lowest : (per_tick > highest ? highest : per_tick);
      carry = (off * kCarried) >> 8;
    } else {
      carry = 0;  // the sync lost: the next transition sets the phase again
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
}

}  // namespace ti
