// SPDX-License-Identifier: MIT
#pragma once
#include "base/bytes.h"

namespace ti {

// The message text of an error number; "Unprintable error" for a number without a row.
BytesView error_message(int number);

}  // namespace ti
