// SPDX-License-Identifier: MIT
// RETRACK's per-image procedure, second-side pass included, on arbitrary track-image
// bytes, through the real host layer in a scratch directory. A run-time error is a
// normal outcome; a crash, a sanitizer finding, or any file but the one sector image
// written is a finding.
#include <cstddef>
#include <cstdint>

#include "retrack/retrack_settings.h"
#include "tests/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ti;
  static const ToolSettings tool = retrack_settings();
  fuzzing::enter_scratch_directory();
  fuzzing::put_file("IMG.DSK", data, size);
  fuzzing::run_per_image(tool, {"IMG", ".DSK", "IMG.DSK"});
  fuzzing::check_and_clear({"IMG.DSK", "IMG.V9"});
  return 0;
}
