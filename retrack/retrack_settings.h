// SPDX-License-Identifier: MIT
#pragma once
// What makes the shared batch front end RETRACK: its texts, its default extension, no
// failure handler, and its per-image procedure.
#include "batch/batch.h"

namespace ti {

ToolSettings retrack_settings();

}  // namespace ti
