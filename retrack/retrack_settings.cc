#include "retrack/retrack_settings.h"

#include "retrack/convert_track_image.h"

namespace ti {

ToolSettings retrack_settings() {
  return ToolSettings{"RETRACK v1.00", "Usage:  RETRACK filename[.dsk]", ".DSK", "RETRACK ",
                      /*failure_handler=*/false, &convert_track_image};
}

}  // namespace ti
