// SPDX-License-Identifier: MIT
#include "unspool/unspool_settings.h"

#include "unspool/extract_image.h"

namespace ti {

ToolSettings unspool_settings() {
  return ToolSettings{
      .banner = "UNSPOOL v1.00",
      .usage = "Usage:  UNSPOOL filename[.v9 ]",
      .default_extension = ".V9",
      .module_name = "UNSPOOL ",
      .failure_handler = true,
      .per_image = &extract_image,
      .program_name = "unspool",
      .version = TI_VERSION,
      .description = {
          "Unpacks V9T9 sector images of TI-99/4A disks into directories of files: each",
          "file of a disk becomes one host file, its 128-byte header and then its data.",
      },
      .options = {kKeepGoingOption},
  };
}

}  // namespace ti
