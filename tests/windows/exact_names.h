// SPDX-License-Identifier: MIT
#pragma once
// Files under their exact names in the Windows tests: the long form of a path, which
// passes a name through unchanged (a device's name such as "NUL.DSK" included) and goes
// beyond MAX_PATH, and the helpers built on it.
#include "tests/fixtures/windows_api.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/native_host.h"

namespace ti::testing {

// The long form of a path ("\\?\C:\..."), which the C++ library takes beyond MAX_PATH.
inline std::filesystem::path long_form(const std::string& path) {
  namespace fs = std::filesystem;
  return fs::path(L"\\\\?\\" + fs::absolute(fs::path(path)).make_preferred().wstring());
}

// Files of device names, deleted by their exact names before the scratch directory goes
// (the C++ library would take them for devices).
struct RawFiles {
  std::vector<std::string> paths;
  ~RawFiles() {
    for (const std::string& path : paths) ::DeleteFileW(long_form(path).c_str());
  }
};

// The names in a directory as the host lists them, sorted.
inline std::vector<std::string> sorted_names(const std::string& directory) {
  std::vector<std::string> names;
  native_host().list_directory(directory, names);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ti::testing
