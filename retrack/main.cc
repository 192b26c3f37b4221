// RETRACK: converts PC99 track images into V9T9 sector images.
#include <string>
#include <vector>

#include "common/batch.h"
#include "common/posix_host.h"
#include "retrack/retrack_settings.h"

int main(int argc, char** argv) {
  ti::PosixHost host;
  return ti::run_batch(ti::retrack_settings(), host, std::vector<std::string>(argv + 1, argv + argc));
}
