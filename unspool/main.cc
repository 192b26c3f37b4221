// SPDX-License-Identifier: MIT
// UNSPOOL: unpacks V9T9 sector images into directories of files.
#include <string>
#include <vector>

#include "batch/batch.h"
#include "host/native_host.h"
#include "unspool/unspool_settings.h"

int main(int argc, char** argv) {
  return ti::run_batch(ti::unspool_settings(), ti::native_host(),
                       std::vector<std::string>(argv + 1, argv + argc));
}
