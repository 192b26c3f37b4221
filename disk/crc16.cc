// SPDX-License-Identifier: MIT
#include "disk/crc16.h"

#include <array>

namespace ti {
namespace {

// The tables of the register's change when a byte is shifted through: kTables[0][v] for
// byte v alone (eight bits at a time instead of one), kTables[k][v] for byte v followed by
// k zero bytes. The check is linear, so sixteen bytes are taken at once by looking each
// up in the table of its distance from the end of the sixteen and adding (xor) the
// changes: no byte waits for the one before it, as it does one byte at a time. A track
// image's every field is checked, and this is most of what reading one costs.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 16>;

constexpr CrcTables make_tables() {
  CrcTables tables{};
  for (unsigned value = 0; value < 256; ++value) {
    std::uint16_t crc = static_cast<std::uint16_t>(value << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    tables[0][value] = crc;
  }
  for (std::size_t k = 1; k < tables.size(); ++k)
    for (unsigned value = 0; value < 256; ++value) {
      std::uint16_t before = tables[k - 1][value];
      tables[k][value] = static_cast<std::uint16_t>((before << 8) ^ tables[0][before >> 8]);
    }
  return tables;
}

constexpr CrcTables kTables = make_tables();

}  // namespace

std::uint16_t crc16_ccitt(const unsigned char* data, std::size_t n, std::uint16_t crc) {
  const auto& t = kTables;
  std::size_t i = 0;
  // The register's two bytes join the first two of each sixteen, high byte first.
  for (; i + 16 <= n; i += 16) {
    const unsigned char* d = data + i;
    crc = static_cast<std::uint16_t>(
        t[15][d[0] ^ (crc >> 8)] ^ t[14][d[1] ^ (crc & 0xFF)] ^ t[13][d[2]] ^ t[12][d[3]] ^
        t[11][d[4]] ^ t[10][d[5]] ^ t[9][d[6]] ^ t[8][d[7]] ^ t[7][d[8]] ^ t[6][d[9]] ^
        t[5][d[10]] ^ t[4][d[11]] ^ t[3][d[12]] ^ t[2][d[13]] ^ t[1][d[14]] ^ t[0][d[15]]);
  }
  for (; i < n; ++i)
    crc = static_cast<std::uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}

std::uint16_t crc16_after_mfm_sync() {
  static const unsigned char kSync[] = {0xA1, 0xA1, 0xA1};
  return crc16_ccitt(kSync, sizeof kSync);
}

}  // namespace ti
