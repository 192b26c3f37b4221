// SPDX-License-Identifier: MIT
#pragma once
// A track as the TI disk controller formats and writes it, from the sectors of a sector
// image: the bytes and marks that FM or MFM then turn into cells (cell_coding.h), the
// layout of the HFE images other TI tools write and of PC99 track images.
//
// FM (single density), 9 sectors of 334 bytes behind an index mark:
//
//   FC (clock D7), FF x 16,
//   per sector: 00 x 6, FE (clock C7), cylinder, side, sector, 01, check bytes,
//               FF x 11, 00 x 6, FB (clock C7), 256 bytes, check bytes, FF x 45
//   then FF to the track's length
//
// MFM (double density), 18 sectors of 342 bytes, no index mark:
//
//   4E x 32,
//   per sector: 00 x 12, A1 A1 A1 (sync), FE, cylinder, side, sector, 01, check bytes,
//               4E x 22, 00 x 12, A1 A1 A1, FB, 256 bytes, check bytes, 4E x 24
//   then 4E to the track's length
//
// Sectors follow one another in the controller's interleave: every 7th of 9 in FM
// (0 7 5 3 1 8 6 4 2), every 11th of 18 in MFM (0 11 4 15 ...); other counts go in
// ascending order. In FM each cylinder starts further along the interleave: at its
// (6 x cylinder mod 9)th place on side 0 and (3 x cylinder mod 9)th on side 1 (track 1
// starts with sector 6 on side 0, sector 3 on side 1); MFM tracks all start with sector
// 0. The check bytes are real (crc16.h). A track whose sectors need more than length
// bytes is as long as they need.
//
//   TrackBytes track;
//   encode_ti_track({Encoding::fm, cylinder, side, 9}, sectors, kHfeFmTrackBytes, track);
#include <cstddef>

#include "cells/cell_coding.h"
#include "cells/track_bytes.h"

namespace ti {

// The bytes of one side's track in the HFE images other TI tools write: 50,016 FM
// cells, 100,096 MFM cells (a turn at 250 kbit/s, a little short of 200 ms).
inline constexpr std::size_t kHfeFmTrackBytes = 3126;
inline constexpr std::size_t kHfeMfmTrackBytes = 6256;

struct TrackPlace {
  Encoding encoding = Encoding::fm;
  unsigned cylinder = 0;
  unsigned side = 0;
  unsigned sectors = 9;  // sectors per track
};

// The sector numbers of a track in the order they pass the head.
void ti_sector_order(const TrackPlace& place, unsigned* order);

// Replaces track with the bytes of one track; sectors holds place.sectors x 256 bytes in
// ascending sector order.
void encode_ti_track(const TrackPlace& place, const char* sectors, std::size_t length,
                     TrackBytes& track);

}  // namespace ti
