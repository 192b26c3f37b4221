// SPDX-License-Identifier: MIT
#pragma once
// The benchmark's scratch directories: made fresh before each run, synced so that no
// run pays for the write-back of an earlier one.
#include <filesystem>

namespace ti::bench {

// Writes back what is waiting for the file system that holds directory.
void settle(const std::filesystem::path& directory);
// Removes path with everything in it and creates it again, empty.
void fresh_directory(const std::filesystem::path& path);

}  // namespace ti::bench
