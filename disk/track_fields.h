// SPDX-License-Identifier: MIT
#pragma once
// The marked fields of a PC99 track image.
//
// A PC99 track image is the raw data of every track of the disk, one track after the
// other, with no header and no fixed track length. Each sector on a track is recorded as
//
//   gap and sync bytes, ID mark 0xFE, ID field (track, side, sector, size code),
//   2 check bytes, gap and sync bytes, data mark 0xFB (0xF8: deleted data),
//   data field of 256 bytes, 2 check bytes, gap bytes
//
// The converter reads the whole file as one stream and recognises only the marks and
// the fields behind them: gaps and sync bytes are scanned through, and the check bytes
// behind a field are passed over unread, so that a check byte that happens to equal a
// mark value is not taken for a mark. Nothing is located by position, and the track and
// side numbers of the ID fields are not used: sectors belong to tracks by the order of
// their ID marks in the file.
#include <cstddef>

#include "base/bytes.h"
#include "files/files.h"

namespace ti {

inline constexpr unsigned char kIdMark = 0xFE;
inline constexpr unsigned char kDataMark = 0xFB;
inline constexpr unsigned char kDeletedDataMark = 0xF8;
inline constexpr std::size_t kIdFieldSize = 4;
inline constexpr std::size_t kDataFieldSize = 256;
inline constexpr std::size_t kCheckBytesSize = 2;

// The four bytes behind an ID mark.
struct IdField {
  unsigned char track = 0;
  unsigned char side = 0;
  unsigned char sector = 0;
  unsigned char size_code = 0;
};

// Reads the fields of the track image open on one channel, from its current position.
// The end of the file where a byte's value is needed (during a scan for a mark, or in an
// ID field) raises error 5 "Illegal function call"; a data field cut short by the end of
// the file is returned shorter.
class TrackFieldReader {
 public:
  TrackFieldReader(Files& files, int channel) : files_(files), channel_(channel) {}

  // Scans to the next ID mark, reads the ID field and passes over its check bytes.
  IdField next_id_field();

  // Scans to the next data mark, reads the data field (up to 256 bytes) into field and
  // passes over its check bytes.
  void next_data_field(Bytes& field);

  // The first data field of the stream, as the volume information block is found:
  // scans to a data mark, passing over every ID field met on the way with its check
  // bytes (they carry no value needed here, so a short one is no failure).
  void first_data_field(Bytes& field);

 private:
  void read_data_field(Bytes& field);
  void pass_over(std::size_t count);

  Files& files_;
  int channel_;
};

}  // namespace ti
