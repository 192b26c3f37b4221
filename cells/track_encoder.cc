// SPDX-License-Identifier: MIT
#include "cells/track_encoder.h"

#include <cstdint>
#include <vector>

#include "disk/crc16.h"
#include "disk/track_layout.h"

namespace ti {
namespace {

// Turns a sector image's bytes into one track's byte sequence, with marked bytes kept apart from
// ordinary ones for encode_cells. encode_ti_track asks ti_sector_order for the order, then writes
// each sector as an ID field and a data field through put_field, which appends check bytes
// computed over what it wrote.
constexpr unsigned char kSizeCode256 = 1;  // 128 << 1 bytes a sector

// The gaps of one recording.
struct Gaps {
  unsigned char gap;    // the gap byte
  std::size_t first;    // before the first sector
  std::size_t sync;     // zeros before each mark
  std::size_t after_id;
  std::size_t after_data;
};
constexpr Gaps kFmGaps{0xFF, 16, 6, 11, 45};
constexpr Gaps kMfmGaps{0x4E, 32, 12, 22, 24};

constexpr unsigned kFmInterleave = 7;    // of 9
constexpr unsigned kMfmInterleave = 11;  // of 18
constexpr unsigned kFmSkewSide0 = 6;
constexpr unsigned kFmSkewSide1 = 3;

// High byte first, the order in which CellDecoder::decode puts the two bytes together again to
// compare them.
void put_crc(TrackBytes& track, std::uint16_t crc) {
  track.put(static_cast<unsigned char>(crc >> 8));
  track.put(static_cast<unsigned char>(crc & 0xFF));
}

// A mark and its field with their check bytes, the sync bytes in front.
void put_field(TrackBytes& track, Encoding encoding, unsigned char mark,
               const unsigned char* field, std::size_t n) {
  std::uint16_t crc = kCrcStart;
  if (encoding == Encoding::mfm) {
    for (std::size_t k = 0; k < kMfmSyncCount; ++k) track.put_mark(kMfmSync);
    crc = crc16_after_mfm_sync();
    // The sync bytes already carry the missing clocks, so the MFM mark goes in as an ordinary
    // byte; in FM the mark itself must be marked.
    track.put(mark);
  } else {
    track.put_mark(mark);
  }
  crc = crc16_ccitt(&mark, 1, crc);
  crc = crc16_ccitt(field, n, crc);
  track.put_bytes(field, n);
  put_crc(track, crc);
}

}  // namespace

void ti_sector_order(const TrackPlace& place, unsigned* order) {
  const unsigned n = place.sectors;
  unsigned step = 1;
  unsigned start = 0;
  if (place.encoding == Encoding::fm && n == 9) {
    step = kFmInterleave;
    start = (place.cylinder * (place.side == 0 ? kFmSkewSide0 : kFmSkewSide1)) % n;
  } else if (place.encoding == Encoding::mfm && n == 18) {
    step = kMfmInterleave;
  }
  // 7 shares no factor with 9, nor 11 with 18, so each sector comes up exactly once. FM cylinder
  // 1, side 0: start 6, so 42 % 9 = 6 comes first, then 49 % 9 = 4.
  for (unsigned k = 0; k < n; ++k) order[k] = ((start + k) * step) % n;
}

void encode_ti_track(const TrackPlace& place, const char* sectors, std::size_t length,
                     TrackBytes& track) {
  const bool fm = place.encoding == Encoding::fm;
  const Gaps& gaps = fm ? kFmGaps : kMfmGaps;
  track.clear();
  if (fm) track.put_mark(kFmIndexMark);
  track.put(gaps.gap, gaps.first);
  std::vector<unsigned> order(place.sectors);
  ti_sector_order(place, order.data());
  for (unsigned s : order) {
    const unsigned char id[kIdFieldSize] = {static_cast<unsigned char>(place.cylinder),
                                            static_cast<unsigned char>(place.side),
                                            static_cast<unsigned char>(s), kSizeCode256};
    track.put(0x00, gaps.sync);
    put_field(track, place.encoding, kIdMark, id, kIdFieldSize);
    track.put(gaps.gap, gaps.after_id);
    track.put(0x00, gaps.sync);
    put_field(track, place.encoding, kDataMark,
              reinterpret_cast<const unsigned char*>(sectors) + std::size_t{s} * kDataFieldSize,
              kDataFieldSize);
    track.put(gaps.gap, gaps.after_data);
  }
  // The test keeps the unsigned subtraction from wrapping on an overlong track. Nine FM sectors
  // make 17 + 9 x 334 = 3023 bytes, so a length of 3126 adds 103.
  if (track.size() < length) track.put(gaps.gap, length - track.size());
}

}  // namespace ti
