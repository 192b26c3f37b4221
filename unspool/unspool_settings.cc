#include "unspool/unspool_settings.h"

#include "unspool/extract_image.h"

namespace ti {

ToolSettings unspool_settings() {
  return ToolSettings{"UNSPOOL v1.00", "Usage:  UNSPOOL filename[.v9 ]", ".V9", "UNSPOOL ",
                      /*failure_handler=*/true, &extract_image};
}

}  // namespace ti
