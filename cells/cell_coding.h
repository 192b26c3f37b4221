// SPDX-License-Identifier: MIT
#pragma once
// FM and MFM: how the bytes of a track become cells, each data bit behind a clock cell,
// the most significant bit first.
//
// FM (single density): every clock cell is 1, except in a mark byte, whose clock is
// 0xC7 (0xD7 for the index mark 0xFC). MFM (double density): a clock cell is 1 only
// between two data bits of 0; a sync byte leaves one out: 0xA1 becomes 0x4489 instead
// of 0x44A9, 0xC2 becomes 0x5224 instead of 0x52A4.
//
//   CellStream cells;
//   encode_cells(track, Encoding::mfm, cells);   // appended to cells
//   std::uint16_t c = fm_cells(0xFE, 0xC7);       // 0xF57E, the cells of one byte
#include <cstdint>

#include "cells/cell_stream.h"
#include "cells/track_bytes.h"

namespace ti {

enum class Encoding { fm, mfm };

inline constexpr unsigned char kFmMarkClock = 0xC7;
inline constexpr unsigned char kFmIndexClock = 0xD7;
inline constexpr unsigned char kFmIndexMark = 0xFC;
inline constexpr unsigned char kFmClock = 0xFF;
inline constexpr std::uint16_t kMfmSyncCells = 0x4489;        // 0xA1 without a clock
inline constexpr std::uint16_t kMfmIndexSyncCells = 0x5224;   // 0xC2 without a clock

// The 16 cells of one FM byte with the given clock bits.
constexpr std::uint16_t fm_cells(unsigned char data, unsigned char clock) {
  unsigned cells = 0;
  for (int bit = 7; bit >= 0; --bit)
    cells = (cells << 2) | (((clock >> bit) & 1u) << 1) | ((data >> bit) & 1u);
  return static_cast<std::uint16_t>(cells);
}

// The 16 cells of one MFM byte after a byte whose last data bit was previous_bit.
constexpr std::uint16_t mfm_cells(unsigned char data, bool previous_bit) {
  unsigned cells = 0;
  unsigned previous = previous_bit ? 1u : 0u;
  for (int bit = 7; bit >= 0; --bit) {
    const unsigned d = (data >> bit) & 1u;
    cells = (cells << 2) | ((previous == 0 && d == 0 ? 1u : 0u) << 1) | d;
    previous = d;
  }
  return static_cast<std::uint16_t>(cells);
}

// Appends the cells of the track's bytes in the encoding.
void encode_cells(const TrackBytes& track, Encoding encoding, CellStream& cells);

// The data bits of 16 cells (the odd ones: each second of a pair), as a byte.
inline unsigned char data_bits(std::uint16_t cells) {
  // Each data bit moved next to the one before it, in three steps.
  unsigned v = cells & 0x5555u;
  v = (v | (v >> 1)) & 0x3333u;
  v = (v | (v >> 2)) & 0x0F0Fu;
  v = (v | (v >> 4)) & 0x00FFu;
  return static_cast<unsigned char>(v);
}

}  // namespace ti
