// SPDX-License-Identifier: MIT
#include "cells/cell_stream.h"

#include <algorithm>

namespace ti {

void CellStream::clear() {
  bytes_.assign(kPadding, 0);
  size_ = 0;
}

void CellStream::push_bits(std::uint32_t bits, unsigned count) {
  // As many cells at once as the byte they go into has room for: the bytes beyond the
  // stream's end are zero, so the cells are added in.
  while (count > 0) {
    const std::size_t byte = size_ >> 3;
    if (byte + kPadding >= bytes_.size()) bytes_.push_back(0);
    const unsigned room = 8 - static_cast<unsigned>(size_ & 7);
    const unsigned take = count < room ? count : room;
    const unsigned chunk = (bits >> (count - take)) & ((1u << take) - 1u);
    bytes_[byte] = static_cast<unsigned char>(bytes_[byte] | (chunk << (room - take)));
    size_ += take;
    count -= take;
  }
}

unsigned char* CellStream::room_for(std::size_t cells) {
  bytes_.assign(cells / 8 + 1 + kPadding, 0);
  size_ = 0;
  return bytes_.data();
}

unsigned char* CellStream::assign_bytes(std::size_t n) {
  bytes_.resize(n + kPadding);
  std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(n), bytes_.end(), 0);
  size_ = n * 8;
  return bytes_.data();
}

std::uint64_t CellStream::window_near_end(std::size_t i) const {
  std::uint64_t w = 0;
  for (std::size_t k = 0; k < 64; ++k) w = (w << 1) | (i + k < size_ && cell(i + k) ? 1u : 0u);
  return w;
}

}  // namespace ti
