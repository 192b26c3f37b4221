// SPDX-License-Identifier: MIT
#pragma once
// Reading the cells of a track back into the bytes the track reader reads: the marks
// and the fields behind them, laid out as one track of a PC99 track image
// (disk/track_layout.h), so that one reader serves every format.
//
// The cells are searched bit by bit for what no data can imitate: in FM a mark byte with
// its clock 0xC7 (cells 0xF57E, 0xF56F, 0xF56A for 0xFE, 0xFB, 0xF8), in MFM the sync
// cells 0x4489, as many as stand there, and the mark byte behind them. A track may thus
// start at any cell. From the mark on, each byte is the data bits of the next 16 cells
// (the clock bits are dropped): the ID field and its check bytes, or the 256 bytes of a
// data field and its check bytes. When the check bytes match, the search goes on behind
// the field; when they do not, the field may have lost its sync (a cell flipped, added
// or dropped), and the search goes on inside it, so that a mark the damage ran into is
// still found: a fault costs only the fields it touches.
//
// The track handed out holds each field found, in the order found, its mark in front,
// three 0xA1 bytes before each MFM mark (the check bytes count them), and a few gap
// bytes between fields that never read as a mark (0x00 in FM, 0x4E in MFM); the rest of
// the track is gap. A field that the cells end inside is put at the very end of the
// track, so that the reader finds it cut short by its track's end. Gaps take far less
// room than on the disk, so every field of a real track fits: 9 FM sectors fill about
// 2,500 of a PC99 track's 3,253 bytes, 18 MFM sectors 5,000 of its 6,872. Fields beyond
// what fits are dropped.
//
//   CellDecoder decoder;                                  // its lists reused per track
//   decoder.decode(cells, Encoding::fm, out, kFmTrackLength);
//   for (const DecodedField& f : decoder.fields()) ...    // f.cell: where its mark begins
#include <cstddef>
#include <vector>

#include "cells/cell_coding.h"
#include "cells/cell_stream.h"

namespace ti {

// A field found in the cells.
struct DecodedField {
  std::size_t cell = 0;     // the first cell of its mark byte
  std::size_t offset = 0;   // where its mark byte stands in the track handed out
  unsigned char mark = 0;   // 0xFE, 0xFB or 0xF8
  bool good = false;        // its check bytes match
  bool cut = false;         // the cells end inside it
};

class CellDecoder {
 public:
  // Decodes cells into out[0..length): one track in the track reader's form.
  void decode(const CellStream& cells, Encoding encoding, char* out, std::size_t length);
  // The fields the last decode found, in the order of the cells.
  const std::vector<DecodedField>& fields() const { return fields_; }

 private:
  std::vector<DecodedField> fields_;
};

}  // namespace ti
