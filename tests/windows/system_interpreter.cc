// SPDX-License-Identifier: MIT
#include "tests/windows/system_interpreter.h"

#include "tests/fixtures/windows_api.h"

#include <cstdlib>

namespace ti::testing {
namespace {

std::string take_comspec() {
  char value[MAX_PATH + 1] = {};
  DWORD n = ::GetEnvironmentVariableA("COMSPEC", value, sizeof value);
  // Both copies of the environment: the system's and the C run-time's.
  ::SetEnvironmentVariableA("COMSPEC", nullptr);
  _putenv("COMSPEC=");
  if (n > 0 && n < sizeof value) return value;
  char system[MAX_PATH + 1] = {};
  ::GetSystemDirectoryA(system, sizeof system);
  return std::string(system) + "\\cmd.exe";
}

// Before main, so before every test.
const std::string g_interpreter = take_comspec();

}  // namespace

const std::string& system_interpreter() { return g_interpreter; }

}  // namespace ti::testing
