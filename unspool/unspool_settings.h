// SPDX-License-Identifier: MIT
#pragma once
// What makes the shared batch front end UNSPOOL: its texts, its default extension, its
// failure handler and its per-image procedure.
#include "batch/batch.h"

namespace ti {

ToolSettings unspool_settings();

}  // namespace ti
