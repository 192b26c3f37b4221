// SPDX-License-Identifier: MIT
// RETRACK: converts PC99 track images into V9T9 sector images.
#include <string>
#include <vector>

#include "batch/batch.h"
#include "host/native_host.h"
#include "retrack/retrack_settings.h"

int main(int argc, char** argv) {
  return ti::run_batch(ti::retrack_settings(), ti::native_host(),
                       std::vector<std::string>(argv + 1, argv + argc));
}
