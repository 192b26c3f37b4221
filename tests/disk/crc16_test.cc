// SPDX-License-Identifier: MIT
// The check bytes of ID and data fields: the CRC taken eight bytes at a time is the CRC
// of the definition, shifted through bit by bit, for every length, start and content.
#include "disk/crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ti {
namespace {

// CRC-16/CCITT as defined: each bit of each byte, high bit first, polynomial 0x1021.
std::uint16_t crc_bit_by_bit(const unsigned char* data, std::size_t n, std::uint16_t crc) {
  for (std::size_t i = 0; i < n; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

TEST(Crc16, IsTheCheckOfTheDefinitionForEveryLengthAndStart) {
  // Bytes of every value, in an order without a short period.
  std::vector<unsigned char> bytes(1100);
  std::uint32_t state = 12345;
  for (auto& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<unsigned char>(state >> 16);
  }
  for (std::uint16_t start : {std::uint16_t{0xFFFF}, std::uint16_t{0}, std::uint16_t{0xCDB4},
                              std::uint16_t{0x1234}}) {
    // Every length up to a data field and well beyond (several rounds of every way
    // the check is taken), from offsets that cut the eights anywhere.
    for (std::size_t n = 0; n <= 400; ++n)
      for (std::size_t offset : {0u, 1u, 3u, 7u}) {
        ASSERT_EQ(crc16_ccitt(bytes.data() + offset, n, start),
                  crc_bit_by_bit(bytes.data() + offset, n, start))
            << "start " << start << ", " << n << " bytes from " << offset;
      }
    EXPECT_EQ(crc16_ccitt(bytes.data(), bytes.size(), start),
              crc_bit_by_bit(bytes.data(), bytes.size(), start));
  }
}

TEST(Crc16, KnownChecks) {
  const std::string text = "123456789";
  EXPECT_EQ(crc16_ccitt(reinterpret_cast<const unsigned char*>(text.data()), text.size()), 0x29B1);
  EXPECT_EQ(crc16_after_mfm_sync(), 0xCDB4);
  // A field continued in two parts checks as in one.
  std::uint16_t first = crc16_ccitt(reinterpret_cast<const unsigned char*>(text.data()), 5);
  EXPECT_EQ(crc16_ccitt(reinterpret_cast<const unsigned char*>(text.data()) + 5, 4, first), 0x29B1);
}

}  // namespace
}  // namespace ti
