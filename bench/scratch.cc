// SPDX-License-Identifier: MIT
#include "bench/scratch.h"

#include <fcntl.h>
#include <unistd.h>

namespace ti::bench {

// Flushes a whole file system through a descriptor on one directory, and empties directories.
void settle(const std::filesystem::path& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

void fresh_directory(const std::filesystem::path& path) {
  // A path that does not exist yet is no error here.
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
}

}  // namespace ti::bench
