// SPDX-License-Identifier: MIT
#include "formats/written_disk.h"

namespace ti {
namespace {

// Derives a disk's geometry from its sector counts, and maps a side's cylinder to the sector image
// track that the writers fetch for it.
constexpr unsigned kDefaultTracksPerSide = 40;
constexpr unsigned kMostTracksPerSide = 255;
constexpr unsigned kFmSectorsPerTrack = 9;

}  // namespace

std::optional<DiskGeometry> disk_geometry(unsigned total_sectors, unsigned sectors_per_track,
                                          DiskSides sides) {
  if (sectors_per_track == 0) return std::nullopt;
  // A remainder is dropped: 725 sectors at 9 a track count as 80 tracks.
  const unsigned tracks = total_sectors / sectors_per_track;
  if (tracks == 0) return std::nullopt;
  DiskGeometry geometry;
  geometry.sectors_per_track = sectors_per_track;
  geometry.encoding = sectors_per_track <= kFmSectorsPerTrack ? Encoding::fm : Encoding::mfm;
  if ((sides.sides == 1 || sides.sides == 2) && sides.tracks_per_side > 0 &&
      sides.sides * sides.tracks_per_side == tracks) {
    geometry.sides = sides.sides;
    geometry.tracks_per_side = sides.tracks_per_side;
  } else if (tracks <= kDefaultTracksPerSide) {
    geometry.sides = 1;
    geometry.tracks_per_side = tracks;
  } else {
    geometry.sides = 2;
    // 60 tracks give two sides of 40; an odd 81 rounds up to 41 a side, so none is left out.
    geometry.tracks_per_side = tracks <= 2 * kDefaultTracksPerSide ? kDefaultTracksPerSide
                                                                   : (tracks + 1) / 2;
  }
  // Checked after every branch, as stated sides can exceed it too: one side of 300 tracks gives
  // none.
  if (geometry.tracks_per_side > kMostTracksPerSide) return std::nullopt;
  return geometry;
}

std::uint64_t sector_image_track(const DiskGeometry& geometry, unsigned cylinder, unsigned side) {
  if (side == 0) return cylinder;
  // With 40 tracks a side, cylinder 0 is track 79 and cylinder 39 is track 40.
  return 2ull * geometry.tracks_per_side - 1 - cylinder;
}

}  // namespace ti
