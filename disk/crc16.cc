// SPDX-License-Identifier: MIT
#include "disk/crc16.h"

#include <array>

namespace ti {
namespace {

// One table entry per byte value: the CRC register's change when that byte is shifted
// through, eight bits at a time instead of one.
constexpr std::array<std::uint16_t, 256> make_table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    std::uint16_t crc = static_cast<std::uint16_t>(value << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    table[value] = crc;
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kTable = make_table();

}  // namespace

std::uint16_t crc16_ccitt(const unsigned char* data, std::size_t n, std::uint16_t crc) {
  for (std::size_t i = 0; i < n; ++i)
    crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}

std::uint16_t crc16_after_mfm_sync() {
  static const unsigned char kSync[] = {0xA1, 0xA1, 0xA1};
  return crc16_ccitt(kSync, sizeof kSync);
}

}  // namespace ti
