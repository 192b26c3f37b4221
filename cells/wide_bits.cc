// SPDX-License-Identifier: MIT
#include "cells/wide_bits.h"

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TI_WIDE_BITS 1
#include <immintrin.h>
#endif

namespace ti {

#ifdef TI_WIDE_BITS
namespace {

// The affine transform's matrix: bit i of a result byte is the parity of the source byte
// masked by the matrix's byte 7 - i.
constexpr std::uint64_t matrix(const unsigned (&source_of_bit)[8]) {
  std::uint64_t m = 0;
  for (unsigned i = 0; i < 8; ++i)
    if (source_of_bit[i] < 8) m |= std::uint64_t{1u << source_of_bit[i]} << (8 * (7 - i));
  return m;
}
constexpr unsigned kNone = 8;
// Bit i from bit 7 - i.
constexpr std::uint64_t kReverse = matrix({7, 6, 5, 4, 3, 2, 1, 0});
static_assert(kReverse == 0x8040201008040201ull);
// The four data cells of a byte of cells (bits 6, 4, 2, 0, the first on top) as its low
// four bits, the first on top.
constexpr std::uint64_t kDataBits = matrix({0, 2, 4, 6, kNone, kNone, kNone, kNone});

bool wide_allowed = true;

bool can_go_wide() {
  static const bool kCan = __builtin_cpu_supports("gfni") && __builtin_cpu_supports("avx2");
  return kCan && wide_allowed;
}

__attribute__((target("gfni,avx2"))) std::size_t reverse_32s(const unsigned char* in,
                                                             unsigned char* out,
                                                             std::size_t n) {
  const __m256i m = _mm256_set1_epi64x(static_cast<long long>(kReverse));
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_gf2p8affine_epi64_epi8(v, m, 0));
  }
  return i;
}

// Each 32 bytes of cells: their data bits as nibbles, each two nibbles joined into a byte
// (the first on top: times 16 plus the second), the sixteen bytes packed.
__attribute__((target("gfni,avx2"))) std::size_t data_16s(const unsigned char* cells, char* out,
                                                          std::size_t n) {
  const __m256i m = _mm256_set1_epi64x(static_cast<long long>(kDataBits));
  const __m256i join = _mm256_set1_epi16(0x0110);
  std::size_t made = 0;
  for (; made + 16 <= n; made += 16, cells += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells));
    const __m256i bytes = _mm256_maddubs_epi16(_mm256_gf2p8affine_epi64_epi8(v, m, 0), join);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(bytes, bytes), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + made), _mm256_castsi256_si128(packed));
  }
  return made;
}

}  // namespace

void allow_wide_bits(bool allowed) { wide_allowed = allowed; }

std::size_t reverse_bits_wide(const unsigned char* in, unsigned char* out, std::size_t n) {
  return can_go_wide() ? reverse_32s(in, out, n) : 0;
}

std::size_t data_bytes_wide(const unsigned char* cells, char* out, std::size_t n) {
  return can_go_wide() ? data_16s(cells, out, n) : 0;
}

#else

void allow_wide_bits(bool) {}
std::size_t reverse_bits_wide(const unsigned char*, unsigned char*, std::size_t) { return 0; }
std::size_t data_bytes_wide(const unsigned char*, char*, std::size_t) { return 0; }

#endif

}  // namespace ti
