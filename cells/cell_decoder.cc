// SPDX-License-Identifier: MIT
#include "cells/cell_decoder.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "cells/wide_bits.h"
#include "disk/crc16.h"
#include "disk/track_layout.h"

namespace ti {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kCellsPerByte = 16;
// Gap bytes written in front of each field.
constexpr std::size_t kGapBytes = 4;
constexpr unsigned char kFmGap = 0x00;
constexpr unsigned char kMfmGap = 0x4E;

constexpr std::uint16_t kFmIdCells = fm_cells(kIdMark, kFmMarkClock);
constexpr std::uint16_t kFmDataCells = fm_cells(kDataMark, kFmMarkClock);
constexpr std::uint16_t kFmDeletedCells = fm_cells(kDeletedDataMark, kFmMarkClock);
static_assert(kFmIdCells == 0xF57E && kFmDataCells == 0xF56F && kFmDeletedCells == 0xF56A);
static_assert(mfm_cells(kMfmSync, false) == 0x44A9);

bool is_fm_mark(std::uint16_t v) {
  return v == kFmIdCells || v == kFmDataCells || v == kFmDeletedCells;
}

// The places in a window of 64 cells (cell 0 in the top bit) where the top `bits` bits
// of pattern begin, as the bits of the result: place s is bit 63 - s. Every place is
// tested at once, a shift and an AND for each bit of the pattern, instead of one
// comparison a place: the gaps between the fields are searched this way cell by cell.
template <unsigned kBits>
std::uint64_t places_of(std::uint64_t w, std::uint16_t pattern) {
  std::uint64_t m = ~std::uint64_t{0};
  for (unsigned j = 0; j < kBits; ++j) {
    const bool one = ((pattern >> (15 - j)) & 1u) != 0;
    m &= (one ? w : ~w) << j;
  }
  return m;
}

// The cells all three FM marks begin with (clock C7 and the data bits 1111 10..).
constexpr unsigned kFmMarkPrefix = 11;
static_assert((kFmIdCells >> 5) == (kFmDataCells >> 5) && (kFmIdCells >> 5) == (kFmDeletedCells >> 5));

// The bytes of cells (eight, on a byte of the stream) that lie inside a mark (FM) or a
// sync (MFM), at any of the nine places eight cells have within sixteen: sixteen cells
// always hold one whole byte of the stream, so a byte outside these has none begin in
// the eight places before it. The gaps between the fields are searched a byte at a time
// this way, and only the rare byte that may lie in a mark is looked at cell by cell.
using ByteSet = std::array<bool, 256>;
constexpr ByteSet inner_bytes(std::initializer_list<std::uint16_t> patterns) {
  ByteSet set{};
  for (std::uint16_t pattern : patterns)
    for (unsigned k = 0; k <= 8; ++k) set[(pattern >> (8 - k)) & 0xFFu] = true;
  return set;
}
constexpr ByteSet kFmMarkBytes = inner_bytes({kFmIdCells, kFmDataCells, kFmDeletedCells});
constexpr ByteSet kMfmSyncBytes = inner_bytes({kMfmSyncCells});

#ifdef __SSE2__
// Which of sixteen bytes of cells are ones that MFM's sync may hold (kMfmSyncBytes), as
// the bits of the result, the first byte the lowest. Of the nine places two are alike
// (0x44 and 0x89 stand at places 0 and 7, 1 and 8): seven values are compared.
inline unsigned sync_bytes_among(const unsigned char* bytes) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  __m128i hits = _mm_setzero_si128();
  for (unsigned k = 0; k <= 6; ++k) {
    const auto value = static_cast<char>((kMfmSyncCells >> (8 - k)) & 0xFFu);
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(value)));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
static_assert(((kMfmSyncCells >> 8) & 0xFFu) == ((kMfmSyncCells >> 1) & 0xFFu) &&
              ((kMfmSyncCells >> 7) & 0xFFu) == (kMfmSyncCells & 0xFFu));
#endif

// The first cell at or after from where 16 cells make a mark (FM) or a sync (MFM);
// kNone when there is none.
std::size_t find_sync(const CellStream& cells, std::size_t from, Encoding encoding) {
  const std::size_t n = cells.size();
  if (from + kCellsPerByte > n) return kNone;
  const ByteSet& inner = encoding == Encoding::fm ? kFmMarkBytes : kMfmSyncBytes;
  const unsigned char* bytes = cells.data();
  // A mark that begins at cell p holds the byte ceil(p / 8) whole.
  const std::size_t last_byte = (n - 1) / 8;
  for (std::size_t b = (from + 7) / 8; b <= last_byte; ++b) {
#ifdef __SSE2__
    // MFM's sync holds one of seven bytes: sixteen bytes are passed over at once when
    // none of them is one, else the search goes straight to the first that is.
    if (encoding == Encoding::mfm) {
      unsigned among = 0;
      while (b + 16 <= last_byte && (among = sync_bytes_among(bytes + b)) == 0) b += 16;
      if (among != 0) b += static_cast<std::size_t>(std::countr_zero(among));
    }
#endif
    if (!inner[bytes[b]]) continue;
    // The marks that may hold byte b begin at its cell or in the eight before it.
    const std::size_t first = std::max(from, b * 8 >= 8 ? b * 8 - 8 : 0);
    if (first + kCellsPerByte > n) return kNone;
    const std::uint64_t w = cells.window(first);
    const std::size_t last = b * 8;  // the last place to test here
    const unsigned span = static_cast<unsigned>(last - first);
    if (encoding == Encoding::mfm) {
      // MFM's sync is one pattern: its sixteen cells compared at each place.
      for (unsigned s = 0; s <= span; ++s)
        if (static_cast<std::uint16_t>(w >> (64 - kCellsPerByte - s)) == kMfmSyncCells)
          return first + s + kCellsPerByte > n ? kNone : first + s;
      continue;
    }
    std::uint64_t hits = places_of<kFmMarkPrefix>(w, kFmIdCells);
    // Places first..last only.
    hits &= ~(~std::uint64_t{0} >> (span + 1));
    while (hits != 0) {
      const auto s = static_cast<unsigned>(std::countl_zero(hits));
      if (first + s + kCellsPerByte > n) return kNone;
      const auto v = static_cast<std::uint16_t>(w >> (64 - kCellsPerByte - s));
      if (encoding == Encoding::mfm || is_fm_mark(v)) return first + s;
      hits &= ~(std::uint64_t{1} << (63 - s));
    }
  }
  return kNone;
}

std::uint16_t cells_at(const CellStream& cells, std::size_t i) {
  return static_cast<std::uint16_t>(cells.window(i) >> 48);
}

// The 32 data bits of 64 cells (each second cell), the first on top.
inline std::uint32_t data_bits_of(std::uint64_t w) {
  std::uint64_t v = w & 0x5555555555555555ull;
  v = (v | (v >> 1)) & 0x3333333333333333ull;
  v = (v | (v >> 2)) & 0x0F0F0F0F0F0F0F0Full;
  v = (v | (v >> 4)) & 0x00FF00FF00FF00FFull;
  v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
  return static_cast<std::uint32_t>(v | (v >> 16));
}

#ifdef __SSE2__
// The eight data bytes of sixteen bytes of cells (each byte of data two of cells, the
// data bits the second of each pair): in each byte the four data bits gathered into its
// low half, the halves of each two joined, the eight results packed.
inline void data_bytes_of_sixteen(const unsigned char* cells, char* out) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
  v = _mm_and_si128(v, _mm_set1_epi8(0x55));
  v = _mm_and_si128(_mm_or_si128(v, _mm_srli_epi16(v, 1)), _mm_set1_epi8(0x33));
  v = _mm_and_si128(_mm_or_si128(v, _mm_srli_epi16(v, 2)), _mm_set1_epi8(0x0F));
  // Each 16-bit lane holds the first byte's bits low, the second's high.
  v = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(v, 4), _mm_srli_epi16(v, 8)), _mm_set1_epi16(0x00FF));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
}
#endif

bool is_mark(unsigned char c) { return c == kIdMark || c == kDataMark || c == kDeletedDataMark; }

}  // namespace

void CellDecoder::decode(const CellStream& cells, Encoding encoding, char* out,
                         std::size_t length) {
  fields_.clear();
  const bool mfm = encoding == Encoding::mfm;
  const char gap = static_cast<char>(mfm ? kMfmGap : kFmGap);
  const std::size_t sync = mfm ? kMfmSyncCount : 0;
  std::memset(out, gap, length);
  std::size_t written = 0;  // bytes of out used
  const std::size_t n = cells.size();
  std::size_t from = 0;
  for (;;) {
    std::size_t p = find_sync(cells, from, encoding);
    if (p == kNone) break;
    std::size_t mark_cell = p;
    if (mfm) {
      // As many sync bytes as stand there; the byte behind them must be a mark.
      mark_cell = p + kCellsPerByte;
      while (mark_cell + kCellsPerByte <= n && cells_at(cells, mark_cell) == kMfmSyncCells)
        mark_cell += kCellsPerByte;
      if (mark_cell + kCellsPerByte > n) break;
      if (!is_mark(data_bits(cells_at(cells, mark_cell)))) {
        from = mark_cell;
        continue;
      }
    }
    const unsigned char mark = data_bits(cells_at(cells, mark_cell));
    const std::size_t field = mark == kIdMark ? kIdFieldSize : kDataFieldSize;
    const std::size_t record = 1 + field + kCheckBytesSize;
    const std::size_t body = mark_cell + kCellsPerByte;
    const std::size_t have = std::min(record - 1, (n - body) / kCellsPerByte);
    const bool cut = have < record - 1;

    // Where the field goes: behind the last one, or, cut short, at the track's end.
    std::size_t at = written + kGapBytes;
    if (cut) at = std::max(at, length >= sync + 1 + have ? length - (sync + 1 + have) : 0);
    if (at + sync + 1 + have > length) break;  // the track is full
    char* dst = out + at;
    for (std::size_t k = 0; k < sync; ++k) *dst++ = static_cast<char>(kMfmSync);
    char* record_bytes = dst;
    *dst++ = static_cast<char>(mark);
    std::size_t k = 0;
    // A field that starts on a byte of the cells, as writers put every field: sixteen
    // bytes from 32 bytes of cells at a time where the processor can, eight from sixteen.
    if ((body & 7) == 0) {
      k = data_bytes_wide(cells.data() + body / 8, dst, have);
      dst += k;
#ifdef __SSE2__
      for (const unsigned char* c = cells.data() + body / 8 + 2 * k; k + 8 <= have; k += 8, dst += 8, c += 16)
        data_bytes_of_sixteen(c, dst);
#endif
    }
    // Four bytes from each window of 64 cells, their data bits drawn together.
    for (; k + 4 <= have; k += 4, dst += 4) {
      const std::uint32_t v = data_bits_of(cells.window(body + k * kCellsPerByte));
      dst[0] = static_cast<char>(v >> 24);
      dst[1] = static_cast<char>(v >> 16);
      dst[2] = static_cast<char>(v >> 8);
      dst[3] = static_cast<char>(v);
    }
    if (k < have) {
      const std::uint32_t v = data_bits_of(cells.window(body + k * kCellsPerByte));
      for (unsigned j = 0; k < have; ++k, ++j) *dst++ = static_cast<char>(v >> (24 - 8 * j));
    }
    written = at + sync + 1 + have;

    DecodedField found;
    found.cell = mark_cell;
    found.offset = static_cast<std::size_t>(record_bytes - out);
    found.mark = mark;
    found.cut = cut;
    if (!cut) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(record_bytes);
      std::uint16_t crc = crc16_ccitt(bytes, 1 + field, mfm ? crc16_after_mfm_sync() : kCrcStart);
      found.good = crc == ((bytes[1 + field] << 8) | bytes[2 + field]);
    }
    fields_.push_back(found);
    if (cut) break;
    // Behind a good field; inside a bad one, which may hide the next mark.
    from = found.good ? body + (record - 1) * kCellsPerByte : body;
  }
}

}  // namespace ti
