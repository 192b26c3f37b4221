// SPDX-License-Identifier: MIT
#include "cells/cell_stream.h"

namespace ti {

void CellStream::clear() {
  bytes_.assign(kPadding, 0);
  size_ = 0;
}

void CellStream::push(bool cell) {
  const std::size_t byte = size_ >> 3;
  if (byte + kPadding >= bytes_.size()) bytes_.push_back(0);
  if (cell) bytes_[byte] = static_cast<unsigned char>(bytes_[byte] | (0x80u >> (size_ & 7)));
  ++size_;
}

void CellStream::push_bits(std::uint32_t bits, unsigned count) {
  // A byte at a time where the stream stands on a byte's start, else cell by cell.
  while (count >= 8 && (size_ & 7) == 0) {
    count -= 8;
    const std::size_t byte = size_ >> 3;
    if (byte + kPadding >= bytes_.size()) bytes_.push_back(0);
    bytes_[byte] = static_cast<unsigned char>(bits >> count);
    size_ += 8;
  }
  while (count > 0) {
    --count;
    push(((bits >> count) & 1u) != 0);
  }
}

unsigned char* CellStream::room_for(std::size_t cells) {
  bytes_.assign(cells / 8 + 1 + kPadding, 0);
  size_ = 0;
  return bytes_.data();
}

std::uint64_t CellStream::window(std::size_t i) const {
  const std::size_t byte = i >> 3;
  const unsigned shift = static_cast<unsigned>(i & 7);
  std::uint64_t w = 0;
  // The padding behind the last byte makes the nine bytes readable anywhere below size.
  if (byte + 9 <= bytes_.size()) {
    for (std::size_t k = 0; k < 8; ++k) w = (w << 8) | bytes_[byte + k];
    if (shift != 0) w = (w << shift) | (bytes_[byte + 8] >> (8 - shift));
  } else {
    for (std::size_t k = 0; k < 64; ++k) w = (w << 1) | (i + k < size_ && cell(i + k) ? 1u : 0u);
    return w;
  }
  // Cells beyond the stream's end are zero already: the padding and unset bits are.
  return w;
}

}  // namespace ti
