// SPDX-License-Identifier: MIT
#pragma once
// The cells of a track: the recording as the head meets it, one bit a cell, a 1 where
// the flux changes. Floppy emulators' images (HFE) store cells; flux captures (SCP,
// MFI) become cells through a phase-locked loop; FM and MFM (cell_coding.h) turn the
// bytes of a track into cells and back (cell_decoder.h).
//
// The cells are kept eight to a byte, the first of each byte in its top bit, with eight
// zero bytes behind the last so that a 64-cell window can be read anywhere.
//
//   CellStream cells;
//   cells.push_bits(1, 1);                  // one cell
//   cells.push_bits(0x4489, 16);            // cells given most significant first
//   cells.size();  cells.cell(i);           // count and one cell
//   cells.window(i);                        // cells i..i+63, cell i in the top bit
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ti {

class CellStream {
 public:
  CellStream() { bytes_.assign(kPadding, 0); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Cell i, which must lie below size().
  bool cell(std::size_t i) const { return (bytes_[i >> 3] >> (7 - (i & 7))) & 1u; }

  // The cells eight a byte, the first in the top bit, with zeros behind the last.
  const unsigned char* data() const { return bytes_.data(); }

  // Empties the stream, its storage kept for the next track.
  void clear();
  void reserve(std::size_t cells) { bytes_.reserve(cells / 8 + 1 + kPadding); }
  // The count (at most 32) low bits of bits, the most significant first.
  void push_bits(std::uint32_t bits, unsigned count);
  // Flips cell i (a test's damage, or a writer's correction).
  void flip(std::size_t i) { bytes_[i >> 3] = static_cast<unsigned char>(bytes_[i >> 3] ^ (0x80u >> (i & 7))); }

  // For a writer of many cells at once (the phase-locked loop): empties the stream and
  // gives room for up to cells cells, all 0, eight a byte, the first in the top bit;
  // set_size then says how many were written.
  unsigned char* room_for(std::size_t cells);
  void set_size(std::size_t cells) { size_ = cells; }
  // Replaces the stream with 8 x n cells, eight a byte, the first in the top bit, which
  // the caller writes into the n bytes returned (valid until the stream changes).
  unsigned char* assign_bytes(std::size_t n);

  // The 64 cells from i on, cell i in the top bit; cells past the end read as 0.
  std::uint64_t window(std::size_t i) const {
    const std::size_t byte = i >> 3;
    if (byte + 9 > bytes_.size()) return window_near_end(i);
    // The padding behind the last byte makes the nine bytes readable below size.
    const unsigned char* p = bytes_.data() + byte;
    // Eight bytes in one load, the first on top.
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    const unsigned shift = static_cast<unsigned>(i & 7);
    if (shift != 0) w = (w << shift) | (p[8] >> (8 - shift));
    return w;
  }

 private:
  std::uint64_t window_near_end(std::size_t i) const;
  static constexpr std::size_t kPadding = 8;
  std::vector<unsigned char> bytes_;
  std::size_t size_ = 0;
};

}  // namespace ti
