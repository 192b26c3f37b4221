// SPDX-License-Identifier: MIT
#pragma once
// Writing a disk as an HFE image of version 1 (hfe_header.h), in the layout of the HFE
// images other TI tools write, so that HxC and FlashFloppy firmware and those tools
// read it: bit rate 250, rpm 0, interface mode 7 (generic Shugart DD), single step, the
// track list at block 1, each cylinder in 49 blocks from block 2 on; the disk's own
// count of cylinders (a 40-track disk as 40) and sides. Each side's track is the TI
// controller's (cells/track_encoder.h): 3,126 FM bytes or 6,256 MFM bytes, the length
// the track list gives, its gap running on to the end of its last block. The second
// side of a one-sided disk is zeros.
//
//   write_hfe(geometry, sectors, sink);   // the whole image, front to back
#include "formats/written_disk.h"

namespace ti {

// Whether the disk's tracks fit the track list's 16-bit lengths (up to about 40 sectors
// a track in MFM, 20 in FM).
bool fits_in_hfe(const DiskGeometry& geometry);

void write_hfe(const DiskGeometry& geometry, DiskSectors& sectors, ImageSink& sink);

}  // namespace ti
