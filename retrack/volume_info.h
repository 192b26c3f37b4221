// SPDX-License-Identifier: MIT
#pragma once
// What both conversions take from a disk's volume information block: its total of
// sectors, the sectors a track, the sides (tracks a side and sides, used only to find
// the second side) and whether its volume mark passes the check.
#include <cstddef>

#include "base/bytes.h"
#include "disk/track_layout.h"

namespace ti {

struct VolumeInfo {
  unsigned total_sectors = 0;
  unsigned sectors_per_track = 0;
  DiskSides sides;
  bool marked = false;  // the volume mark passed the check
};

// The block's values, of a field longer than the sectors-per-track byte. A volume mark
// cut short fails the check; the geometry bytes count as absent when the field ends
// before them.
VolumeInfo volume_info_of(BytesView field);

// Whole tracks only: the total divided by the sectors per track, rounded down. Dividing
// by zero fails as the arithmetic of the format's home system does: 0 / 0 overflows,
// anything else is a division by zero.
unsigned track_count(const VolumeInfo& info);

}  // namespace ti
