// SPDX-License-Identifier: MIT
#pragma once
// What the writers of track images (hfe_writer.h, pc99_writer.h) take: the disk's
// geometry, read from its volume information block, its sectors a track at a time, and
// a place the image's bytes go to, front to back.
//
// The geometry: tracks per side (byte 17) and sides (byte 18) when they agree with the
// total (sides x tracks x sectors per track), else 40 tracks a side, as many sides as
// the total needs. FM for up to 9 sectors a track (single density), MFM above.
//
// The TI disk counts its tracks down side 0 and back up side 1: cylinder c of side 0 is
// track c of the sector image, cylinder c of side 1 track 2T - 1 - c (T tracks a side).
#include <cstddef>
#include <cstdint>
#include <optional>

#include "cells/cell_coding.h"
#include "disk/track_layout.h"

namespace ti {

struct DiskGeometry {
  unsigned tracks_per_side = 40;
  unsigned sides = 1;
  unsigned sectors_per_track = 9;
  Encoding encoding = Encoding::fm;
};

// The geometry of a disk of total sectors; none when it has no whole track (0 sectors
// a track, or fewer sectors than a track) or more than two sides of 255 tracks.
std::optional<DiskGeometry> disk_geometry(unsigned total_sectors, unsigned sectors_per_track,
                                          DiskSides sides);

// The track of the sector image that a side's cylinder holds.
std::uint64_t sector_image_track(const DiskGeometry& geometry, unsigned cylinder, unsigned side);

// The disk's sectors, one track of the sector image at a time.
class DiskSectors {
 public:
  virtual ~DiskSectors() = default;
  // The sectors_per_track x 256 bytes of track t, valid until the next call.
  virtual const char* track(std::uint64_t t) = 0;
};

// Where an image's bytes go, one piece after the other.
class ImageSink {
 public:
  virtual ~ImageSink() = default;
  virtual void write(const char* bytes, std::size_t n) = 0;
};

}  // namespace ti
