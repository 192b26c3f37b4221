// SPDX-License-Identifier: MIT
// The wide bit work does what the byte-at-a-time work does, for every byte it takes on,
// and takes on all whole steps or none (a processor without it).
#include "cells/wide_bits.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cells/cell_coding.h"
#include "formats/hfe_header.h"

namespace ti {
namespace {

std::vector<unsigned char> random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(n);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

class WideBitsTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WideBitsTest, ReversesEveryByteItTakes) {
  const std::size_t n = GetParam();
  const std::vector<unsigned char> in = random_bytes(n, 1);
  std::vector<unsigned char> out(n + 1, 0x5A);
  const std::size_t done = reverse_bits_wide(in.data(), out.data(), n);
  EXPECT_TRUE(done == 0 || done == n - n % 32) << done;
  for (std::size_t i = 0; i < done; ++i) ASSERT_EQ(out[i], hfe::reversed_bits[in[i]]) << i;
  EXPECT_EQ(out[n], 0x5A);
}

TEST_P(WideBitsTest, GathersTheDataBitsOfEveryByteItMakes) {
  const std::size_t n = GetParam();
  const std::vector<unsigned char> cells = random_bytes(2 * n, 2);
  std::vector<char> out(n + 1, 0x5A);
  const std::size_t made = data_bytes_wide(cells.data(), out.data(), n);
  EXPECT_TRUE(made == 0 || made == n - n % 16) << made;
  for (std::size_t i = 0; i < made; ++i)
    ASSERT_EQ(static_cast<unsigned char>(out[i]),
              data_bits(static_cast<std::uint16_t>((cells[2 * i] << 8) | cells[2 * i + 1])))
        << i;
  EXPECT_EQ(out[n], 0x5A);
}

INSTANTIATE_TEST_SUITE_P(Lengths, WideBitsTest, ::testing::Values(0, 15, 16, 31, 32, 33, 259, 6250));

}  // namespace
}  // namespace ti
