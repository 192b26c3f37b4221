// UNSPOOL: unpacks V9T9 sector images into directories of files.
#include <string>
#include <vector>

#include "common/batch.h"
#include "common/posix_host.h"
#include "unspool/unspool_settings.h"

int main(int argc, char** argv) {
  ti::PosixHost host;
  return ti::run_batch(ti::unspool_settings(), host, std::vector<std::string>(argv + 1, argv + argc));
}
