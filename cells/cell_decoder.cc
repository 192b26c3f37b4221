// SPDX-License-Identifier: MIT
#include "cells/cell_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

// The first cell at or after from where 16 cells make a mark (FM) or a sync (MFM):
// 49 places tested in each 64-cell window.
std::size_t find_sync(const CellStream& cells, std::size_t from, Encoding encoding) {
  const std::size_t n = cells.size();
  constexpr unsigned kPlaces = 64 - kCellsPerByte + 1;
  for (std::size_t p = from; p + kCellsPerByte <= n; p += kPlaces) {
    const std::uint64_t w = cells.window(p);
    for (unsigned s = 0; s < kPlaces; ++s) {
      const auto v = static_cast<std::uint16_t>(w >> (64 - kCellsPerByte - s));
      bool hit = encoding == Encoding::fm ? is_fm_mark(v) : v == kMfmSyncCells;
      if (hit) return p + s + kCellsPerByte <= n ? p + s : kNone;
    }
  }
  return kNone;
}

std::uint16_t cells_at(const CellStream& cells, std::size_t i) {
  return static_cast<std::uint16_t>(cells.window(i) >> 48);
}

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
    // Four bytes from each window of 64 cells.
    for (std::size_t k = 0; k < have; k += 4) {
      const std::uint64_t w = cells.window(body + k * kCellsPerByte);
      for (std::size_t j = 0; j < 4 && k + j < have; ++j)
        *dst++ = static_cast<char>(data_bits(static_cast<std::uint16_t>(w >> (48 - 16 * j))));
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
