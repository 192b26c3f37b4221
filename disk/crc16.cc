// SPDX-License-Identifier: MIT
#include "disk/crc16.h"

#include <array>
#include <cstring>

// Processors of the x86-64 family mostly have a carry-less multiply, which folds a field
// sixteen bytes at a time in two products; whether this one has it is asked when the
// program runs.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TI_CRC_CARRY_LESS 1
#include <immintrin.h>
// Newer ones multiply four pairs at once in 512-bit registers (VPCLMULQDQ), which folds
// a data field sixty-four bytes a step. Not on Windows: its compilers of this family do
// not keep the stack aligned for such registers.
#if !defined(_WIN32)
#define TI_CRC_WIDE 1
#endif
#endif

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

std::uint16_t by_tables(const unsigned char* data, std::size_t n, std::uint16_t crc) {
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
  // Four at a time the same way: an ID field is its mark and four bytes.
  for (; i + 4 <= n; i += 4) {
    const unsigned char* d = data + i;
    crc = static_cast<std::uint16_t>(t[3][d[0] ^ (crc >> 8)] ^ t[2][d[1] ^ (crc & 0xFF)] ^
                                     t[1][d[2]] ^ t[0][d[3]]);
  }
  for (; i < n; ++i)
    crc = static_cast<std::uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}

#ifdef TI_CRC_CARRY_LESS

// Folding: the bytes are a polynomial, the first byte's high bit its highest term, and
// only its remainder modulo the generator P counts. Sixteen bytes A followed by d bits
// more leave the same remainder as A's high half times x^(d+64) mod P, plus its low half
// times x^d mod P, plus the bits that follow: two carry-less products of 64 by 16 bits.
// Each fold waits for the one before it, so a field of 128 bytes or more is folded in
// four lanes, sixteen bytes apart, each sixty-four bytes at a time; at the end the lanes
// are folded into the last one. What is left, the folded sixteen bytes and the field's
// last bytes, goes through the tables. The register at the start joins the first two
// bytes, as in the tables' rounds.
constexpr std::uint64_t x_power_mod(unsigned power) {
  std::uint32_t r = 1;
  for (unsigned i = 0; i < power; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= 0x11021;
  }
  return r;
}

constexpr std::size_t kFoldFrom = 32;         // shorter fields go through the tables
constexpr std::size_t kFourLanesFrom = 128;  // shorter ones are folded in one lane

// The constants that fold sixteen bytes forward by bits: x^(bits+64) and x^bits mod P.
struct FoldBy {
  std::uint64_t high, low;
};
template <unsigned bits>
constexpr FoldBy kFoldBy{x_power_mod(bits + 64), x_power_mod(bits)};

__attribute__((target("pclmul,ssse3"))) inline __m128i constants(FoldBy by) {
  return _mm_set_epi64x(static_cast<long long>(by.high), static_cast<long long>(by.low));
}

__attribute__((target("pclmul,ssse3"))) inline __m128i fold(__m128i a, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11), _mm_clmulepi64_si128(a, k, 0x00));
}

// The byte order that makes sixteen bytes a polynomial, the first byte the highest, and
// back.
__attribute__((target("pclmul,ssse3"))) inline __m128i high_first(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

__attribute__((target("pclmul,ssse3"))) inline __m128i load_high_first(const unsigned char* p) {
  return high_first(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The check of the sixteen bytes a holds (as load_high_first made them a polynomial A),
// begun at zero: A times x^16 mod P, without the tables. The high half is folded into the
// low twice (x^80 and x^64 mod P), which leaves 64 bits T; then T mod P by Barrett's
// reduction, whose quotient is exact for polynomials: q = (T / x^16) * mu / x^48 with mu
// = x^64 / P, and the remainder T + q * P. Each step is a product of the step before,
// but no step reads memory: the tables may have left the processor's nearest cache while
// a track was searched.
constexpr std::uint64_t x64_over_p() {
  // Long division of x^64 by P, bit by bit: the quotient's 49 bits.
  std::uint64_t quotient = 0;
  std::uint32_t remainder = 1;  // x^0, shifted up 64 times
  for (int i = 0; i < 64; ++i) {
    remainder <<= 1;
    quotient <<= 1;
    if (remainder & 0x10000) {
      remainder ^= 0x11021;
      quotient |= 1;
    }
  }
  return quotient;
}

__attribute__((target("pclmul,ssse3"))) inline std::uint16_t reduce(__m128i a) {
  const __m128i by = _mm_set_epi64x(static_cast<long long>(x_power_mod(64)),
                                    static_cast<long long>(x_power_mod(80)));
  const __m128i barrett = _mm_set_epi64x(0x11021, static_cast<long long>(x64_over_p()));
  // A x^16 = H x^80 + L x^16: H folded by x^80 mod P, L moved up two bytes (80 bits).
  __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(a, by, 0x01),
                            _mm_slli_si128(_mm_move_epi64(a), 2));
  // Its top sixteen bits folded by x^64 mod P: 64 bits.
  t = _mm_move_epi64(_mm_xor_si128(_mm_clmulepi64_si128(t, by, 0x11), t));
  const __m128i q = _mm_srli_si128(_mm_clmulepi64_si128(_mm_srli_epi64(t, 16), barrett, 0x00), 6);
  const __m128i r = _mm_xor_si128(_mm_clmulepi64_si128(q, barrett, 0x10), t);
  return static_cast<std::uint16_t>(_mm_cvtsi128_si32(r));
}

__attribute__((target("pclmul,ssse3"))) std::uint16_t by_folding(const unsigned char* data,
                                                                  std::size_t n,
                                                                  std::uint16_t crc) {
  const __m128i k128 = constants(kFoldBy<128>), k256 = constants(kFoldBy<256>),
                k384 = constants(kFoldBy<384>), k512 = constants(kFoldBy<512>);
  unsigned char head[16];
  std::memcpy(head, data, sizeof head);
  head[0] = static_cast<unsigned char>(head[0] ^ (crc >> 8));
  head[1] = static_cast<unsigned char>(head[1] ^ (crc & 0xFF));
  __m128i a = load_high_first(head);
  std::size_t at = sizeof head;
  if (n >= kFourLanesFrom) {
    __m128i lane1 = load_high_first(data + 16), lane2 = load_high_first(data + 32),
            lane3 = load_high_first(data + 48);
    for (at = 64; at + 64 <= n; at += 64) {
      a = _mm_xor_si128(fold(a, k512), load_high_first(data + at));
      lane1 = _mm_xor_si128(fold(lane1, k512), load_high_first(data + at + 16));
      lane2 = _mm_xor_si128(fold(lane2, k512), load_high_first(data + at + 32));
      lane3 = _mm_xor_si128(fold(lane3, k512), load_high_first(data + at + 48));
    }
    a = _mm_xor_si128(_mm_xor_si128(fold(a, k384), fold(lane1, k256)),
                      _mm_xor_si128(fold(lane2, k128), lane3));
  }
  for (; at + 16 <= n; at += 16) a = _mm_xor_si128(fold(a, k128), load_high_first(data + at));
  return by_tables(data + at, n - at, reduce(a));
}

#ifdef TI_CRC_WIDE

// The same folding four lanes at a time in one register: each 128-bit lane holds sixteen
// bytes of a sixty-four-byte step (the first in the lowest lane), all four folded
// forward by sixty-four bytes with one pair of products. At the end the lanes are folded
// into the last (by 48, 32 and 16 bytes), and the field's last bytes, fewer than
// sixty-four, follow as in by_folding.
constexpr std::size_t kWideFrom = 128;

#define TI_CRC_WIDE_TARGET __attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3")))

TI_CRC_WIDE_TARGET inline __m512i fold4(__m512i a, __m512i k) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(a, k, 0x11),
                          _mm512_clmulepi64_epi128(a, k, 0x00));
}

// Sixty-four bytes, each lane's sixteen made a polynomial, its first byte the highest.
TI_CRC_WIDE_TARGET inline __m512i lanes_high_first(__m512i v) {
  constexpr long long kLow = 0x08090A0B0C0D0E0F, kHigh = 0x0001020304050607;  // 15 .. 0
  return _mm512_shuffle_epi8(v, _mm512_set4_epi64(kHigh, kLow, kHigh, kLow));
}

TI_CRC_WIDE_TARGET inline __m512i load_lanes(const unsigned char* p) {
  return lanes_high_first(_mm512_loadu_si512(p));
}

// The same pair of constants in every lane.
TI_CRC_WIDE_TARGET inline __m512i in_every_lane(FoldBy by) {
  const auto high = static_cast<long long>(by.high), low = static_cast<long long>(by.low);
  return _mm512_set4_epi64(high, low, high, low);
}

TI_CRC_WIDE_TARGET std::uint16_t by_wide_folding(const unsigned char* data, std::size_t n,
                                                 std::uint16_t crc) {
  const __m512i k512 = in_every_lane(kFoldBy<512>);
  // The lanes' distances from the last one: 48, 32, 16 bytes; the last lane stays.
  const __m512i to_last = _mm512_set_epi64(
      0, 0, static_cast<long long>(kFoldBy<128>.high), static_cast<long long>(kFoldBy<128>.low),
      static_cast<long long>(kFoldBy<256>.high), static_cast<long long>(kFoldBy<256>.low),
      static_cast<long long>(kFoldBy<384>.high), static_cast<long long>(kFoldBy<384>.low));
  // A data field is its mark and 256 bytes: the mark goes through the tables, and the
  // four steps that follow are folded to the last one side by side (by 192, 128 and 64
  // bytes), no step waiting for the one before it.
  std::size_t at = 0;
  const bool side_by_side = n % 64 == 1 && n <= 257;
  if (side_by_side) {
    crc = by_tables(data, 1, crc);
    at = 1;
  }
  // The register joins the first two bytes, high byte first.
  const __m512i start = _mm512_zextsi128_si512(
      _mm_cvtsi32_si128(static_cast<int>(((crc & 0xFF) << 8) | (crc >> 8))));
  __m512i a = lanes_high_first(_mm512_xor_si512(_mm512_loadu_si512(data + at), start));
  at += 64;
  if (side_by_side) {
    const __m512i k1024 = in_every_lane(kFoldBy<1024>), k1536 = in_every_lane(kFoldBy<1536>);
    const std::size_t steps = (n - 1) / 64;
    if (steps == 4)
      a = _mm512_xor_si512(_mm512_xor_si512(fold4(a, k1536), fold4(load_lanes(data + 65), k1024)),
                           _mm512_xor_si512(fold4(load_lanes(data + 129), k512), load_lanes(data + 193)));
    else if (steps == 3)
      a = _mm512_xor_si512(_mm512_xor_si512(fold4(a, k1024), fold4(load_lanes(data + 65), k512)), load_lanes(data + 129));
    else
      a = _mm512_xor_si512(fold4(a, k512), load_lanes(data + 65));
    at = n;
  }
  for (; at + 64 <= n; at += 64)
    a = _mm512_xor_si512(fold4(a, k512), load_lanes(data + at));
  // The three lanes moved, the last lane as it is (its two words), added up.
  unsigned char lanes[64];
  _mm512_storeu_si512(lanes, _mm512_mask_blend_epi64(0xC0, fold4(a, to_last), a));
  auto lane = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 16 * i)); };
  __m128i last = _mm_xor_si128(_mm_xor_si128(lane(0), lane(1)), _mm_xor_si128(lane(2), lane(3)));
  const __m128i k128 = constants(kFoldBy<128>);
  for (; at + 16 <= n; at += 16) last = _mm_xor_si128(fold(last, k128), load_high_first(data + at));
  // The wide registers' upper halves cleared, so that the code that follows (compiled for
  // sixteen-byte registers) pays nothing for them.
  _mm256_zeroupper();
  return by_tables(data + at, n - at, reduce(last));
}

bool can_fold_wide() {
  static const bool kCan = __builtin_cpu_supports("avx512f") &&
                           __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("vpclmulqdq");
  return kCan;
}

#endif

bool can_fold() {
  static const bool kCan = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
  return kCan;
}

#endif

}  // namespace

std::uint16_t crc16_ccitt(const unsigned char* data, std::size_t n, std::uint16_t crc) {
#ifdef TI_CRC_WIDE
  if (n >= kWideFrom && can_fold() && can_fold_wide()) return by_wide_folding(data, n, crc);
#endif
#ifdef TI_CRC_CARRY_LESS
  if (n >= kFoldFrom && can_fold()) return by_folding(data, n, crc);
#endif
  return by_tables(data, n, crc);
}

std::uint16_t crc16_after_mfm_sync() {
  static const unsigned char kSync[] = {0xA1, 0xA1, 0xA1};
  // Every field of an MFM track starts from it: taken once.
  static const std::uint16_t kAfterSync = crc16_ccitt(kSync, sizeof kSync);
  return kAfterSync;
}

}  // namespace ti
