// SPDX-License-Identifier: MIT
#pragma once
// RETRACK's per-image procedure: one PC99 track image into one V9T9 sector image.
//
// The first data field of the track image must be a volume information block (its
// volume mark "DSK", letters in any case); it gives the total sectors and the sectors
// per track. The image is then read from its first byte as a stream of ID fields and data
// fields: every run of sectors-per-track ID fields is one track, whose sectors are
// written to base + ".V9" in the current directory in ascending sector order. A sector
// number that no ID field of the track carries is written as zeros, with a console line
// saying so. Disks of a total other than 360 sectors then get the second-side pass
// (reverse_second_side.h).
#include "batch/batch.h"

namespace ti {

Outcome convert_track_image(Session& session, const ImageName& image);

}  // namespace ti
