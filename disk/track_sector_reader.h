// SPDX-License-Identifier: MIT
#pragma once
// The sectors of a track image as the file system's reader (file_system.h) takes them:
// sector n of the disk is sector n mod s of the track that sector image block n / s holds
// (s sectors a track), read through the track reader, so that a tool can read the file
// system of a track image before, or without, writing its sector image.
//
// A sector that no ID field carries, or that has no data field, cannot be read (none of
// its bytes are handed out); any other damaged sector gives its bytes as the track reader
// keeps them. The reader's track buffer serves every read: a track is read again for each
// sector, so that reads in between by the tool itself never leave a stale sector here.
#include <cstddef>
#include <cstdint>

#include "disk/file_system.h"
#include "disk/track_layout.h"
#include "disk/track_reader.h"

namespace ti {

class TrackImageSectorReader : public SectorReader {
 public:
  // reader laid out already (TrackImageReader::lay_out); order and reader outlive this.
  TrackImageSectorReader(TrackImageReader& reader, const SectorImageOrder& order,
                         unsigned sectors_per_track)
      : reader_(reader), order_(order), sectors_per_track_(sectors_per_track) {}
  std::size_t read_sector(std::uint32_t n, char* out) override;

 private:
  TrackImageReader& reader_;
  const SectorImageOrder& order_;
  unsigned sectors_per_track_;
};

}  // namespace ti
