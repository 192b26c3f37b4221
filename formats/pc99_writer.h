// SPDX-License-Identifier: MIT
#pragma once
// Writing a disk as a PC99 track image (disk/track_layout.h): side 0's cylinders, then
// side 1's, each the TI controller's track (cells/track_encoder.h) padded with gap to
// 3,253 bytes in FM or 6,872 in MFM. A track of more sectors than fit is as long as
// they need (the track reader then tells the tracks apart by their ID fields).
//
//   write_pc99(geometry, sectors, sink);
#include "formats/written_disk.h"

namespace ti {

void write_pc99(const DiskGeometry& geometry, DiskSectors& sectors, ImageSink& sink);

}  // namespace ti
