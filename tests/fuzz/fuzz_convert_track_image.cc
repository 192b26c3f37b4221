// SPDX-License-Identifier: MIT
// RETRACK's per-image procedure, second-side pass included, on arbitrary track-image
// bytes, over the in-memory host. A run-time error is a normal outcome; a crash, a
// sanitizer finding, any file but the one sector image written, or a handle left open is
// a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "retrack/retrack_settings.h"
#include "tests/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ti;
  static const ToolSettings tool = retrack_settings();
  fuzzing::MemoryFuzzHost host;
  host.put_file("IMG.DSK", std::string(reinterpret_cast<const char*>(data), size));
  fuzzing::run_per_image(tool, {"IMG", ".DSK", "IMG.DSK"}, host);
  fuzzing::check_memory(host, {"IMG.DSK", "IMG.V9"});
  return 0;
}
