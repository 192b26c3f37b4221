// SPDX-License-Identifier: MIT
#pragma once
// The host of the system the program was built for: the POSIX host on Linux and macOS,
// the Windows host on Windows. Each host's own file defines native_host(), and the build
// compiles exactly one of them, so the programs' entries pick their host without a
// platform test of their own.
#include "host/host.h"

namespace ti {

// One host for the whole process, made on first use.
Host& native_host();

}  // namespace ti
