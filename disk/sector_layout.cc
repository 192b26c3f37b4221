// SPDX-License-Identifier: MIT
#include "disk/sector_layout.h"

namespace ti {

bool volume_check(BytesView mark) { return upper_ascii(mark) == "DSK"; }

}  // namespace ti
