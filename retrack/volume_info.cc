// SPDX-License-Identifier: MIT
#include "retrack/volume_info.h"

#include "base/run_time_error.h"
#include "disk/sector_layout.h"

namespace ti {
namespace {

// Decodes the geometry of a disk from the raw bytes of its volume information block and works out
// its number of tracks. Each byte is widened as unsigned, since a plain char above 127 could turn
// negative.
unsigned char byte_at(BytesView field, std::size_t offset) {
  return static_cast<unsigned char>(field[offset]);
}

}  // namespace

VolumeInfo volume_info_of(BytesView field) {
  VolumeInfo info;
  info.total_sectors = big_endian_value(byte_at(field, vib::total_sectors),
                                        byte_at(field, vib::total_sectors + 1));
  info.sectors_per_track = byte_at(field, vib::sectors_per_track);
  info.marked = volume_check(field.substr(vib::volume_mark, vib::volume_mark_size));
  // One test covers both bytes, so it relies on tracks_per_side lying before sides.
  if (field.size() > static_cast<std::size_t>(vib::sides)) {
    info.sides.tracks_per_side = byte_at(field, vib::tracks_per_side);
    info.sides.sides = byte_at(field, vib::sides);
  }
  return info;
}

unsigned track_count(const VolumeInfo& info) {
  if (info.sectors_per_track == 0)
    raise_error(info.total_sectors == 0 ? err::overflow : err::division_by_zero);
  // 725 sectors at 18 a track give 40; the 5 left over are dropped.
  return info.total_sectors / info.sectors_per_track;
}

}  // namespace ti
