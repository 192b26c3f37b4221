// SPDX-License-Identifier: MIT
#pragma once
// RETRACK's procedure for --to=hfe and --to=pc99: any image the tools read (a V9T9
// sector image, a PC99 track image, an HFE image) written as an HFE image (base +
// ".HFE", formats/hfe_writer.h) or a PC99 track image (base + ".DTK",
// formats/pc99_writer.h), the disk's geometry from its volume information block.
//
// A sector image is known by the volume mark "DSK" in its first sector; anything else is
// read as a track image through the track reader, its damage named with the lines of
// the conversion to a sector image (the sectors it lacks written as zeros). The output
// is written under a name of its own and takes its place only when whole, as the
// sector image of the conversion does; an output that would replace the image itself
// is refused with a line on the error stream, and the run ends with status 4.
#include "batch/batch.h"
#include "formats/image_format.h"

namespace ti {

enum class OutputKind { v9, hfe, pc99 };

Outcome write_track_image(Session& session, const ImageName& image, OutputKind kind);

}  // namespace ti
