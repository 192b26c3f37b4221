// SPDX-License-Identifier: MIT
#include "retrack/retrack_settings.h"

#include "retrack/convert_track_image.h"

namespace ti {

ToolSettings retrack_settings() {
  return ToolSettings{
      .banner = "RETRACK v1.00",
      .usage = "Usage:  RETRACK filename[.dsk]",
      .default_extension = ".DSK",
      .module_name = "RETRACK ",
      .failure_handler = false,
      .per_image = &convert_track_image,
      .program_name = "retrack",
      .version = TI_VERSION,
      .description = {
          "Converts PC99 track images of TI-99/4A disks into V9T9 sector images of the",
          "same base name (.V9), the sectors found by their address marks.",
          "Flux captures (SCP, MFI) are read too, each sector from its best revolution.",
          "A damaged image costs only its damaged sectors, each one named; the run then",
          "ends with status 4 (done, with damage). -m, --map: a sector map of each image.",
      },
      .options = {{"-m", "--map"}, kKeepGoingOption},
      .kind = ImageKind::track_image,
  };
}

}  // namespace ti
