// SPDX-License-Identifier: MIT
#pragma once
#include "base/bytes.h"

namespace ti {

// Matches a name against a DIR-style pattern without regard to the case of a-z:
// "*" stands for any run of characters, "?" for exactly one, and a trailing ".*" also
// matches a name that has no extension ("*.*" matches every name).
bool wildcard_match(BytesView pattern, BytesView name);

}  // namespace ti
