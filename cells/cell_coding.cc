// SPDX-License-Identifier: MIT
#include "cells/cell_coding.h"

namespace ti {

void encode_cells(const TrackBytes& track, Encoding encoding, CellStream& cells) {
  cells.reserve(cells.size() + track.size() * 16);
  bool previous_bit = false;
  for (std::size_t i = 0; i < track.size(); ++i) {
    const unsigned char byte = track.byte(i);
    std::uint16_t c;
    if (encoding == Encoding::fm) {
      unsigned char clock = kFmClock;
      if (track.marked(i)) clock = byte == kFmIndexMark ? kFmIndexClock : kFmMarkClock;
      c = fm_cells(byte, clock);
    } else {
      c = mfm_cells(byte, previous_bit);
      // The sync bytes' missing clock: the one between bits 4 and 3 of 0xA1, between
      // bits 3 and 2 of 0xC2 (where the ordinary rule would write a 1).
      if (track.marked(i)) c = static_cast<std::uint16_t>(c & (byte == 0xC2 ? ~0x0080u : ~0x0020u));
    }
    cells.push_bits(c, 16);
    previous_bit = (byte & 1u) != 0;
  }
}

}  // namespace ti
