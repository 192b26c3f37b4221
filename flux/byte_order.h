// SPDX-License-Identifier: MIT
#pragma once
// Integers of the flux formats read from bytes, in the byte order each one names.
#include <cstdint>

namespace ti {

inline std::uint32_t little_endian_32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
inline std::uint32_t big_endian_16(const unsigned char* p) {
  return std::uint32_t{p[0]} << 8 | std::uint32_t{p[1]};
}

}  // namespace ti
