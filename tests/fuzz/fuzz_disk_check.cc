// SPDX-License-Identifier: MIT
// The file-system reading and the disk check on arbitrary sector image bytes: the index,
// the descriptors, their chains and the map of what each sector holds, then every
// finding put into words. Any size of image is taken as it comes, its total of sectors
// too. A crash, a sanitizer finding or a finding without words is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "disk/file_system.h"
#include "disk/file_system_check.h"
#include "tests/fixtures/memory_sources.h"

namespace {

class WordedFindings : public ti::FindingSink {
 public:
  void found(const ti::CheckFinding& finding) override {
    if (finding.text.empty() || ti::finding_line(finding).empty()) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string image(reinterpret_cast<const char*>(data), size);
  ti::BytesSectorReader reader(image);
  ti::FileSystem disk;
  disk.read(reader);
  WordedFindings findings;
  ti::check_file_system(disk, image.size(), findings);
  // An image whose size cannot be told (a track image's sectors) is checked the same.
  ti::check_file_system(disk, std::nullopt, findings);
  return 0;
}
