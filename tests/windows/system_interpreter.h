// SPDX-License-Identifier: MIT
#pragma once
// The tests run without COMSPEC on Windows as they do on POSIX, so that in-process runs
// and programs started without it list through the built-in interpreter; tests of the
// real interpreter name it themselves.
#include <string>

namespace ti::testing {

// What COMSPEC named when the test program started (cmd.exe): it is removed from the
// test program's own environment before any test runs.
const std::string& system_interpreter();

}  // namespace ti::testing
