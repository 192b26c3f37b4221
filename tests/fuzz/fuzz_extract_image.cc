// SPDX-License-Identifier: MIT
// UNSPOOL's per-image procedure on arbitrary image bytes, over the in-memory host, in each
// of its forms: the default files, the catalogue and the check (which write nothing),
// TIFILES headers and plain contents. A run-time error is a normal outcome; a crash, a sanitizer finding,
// anything written beside the image's own output directory, or a handle left open is a
// finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_scratch.h"
#include "unspool/unspool_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ti;
  static const ToolSettings tool = unspool_settings();
  static const std::vector<std::string> forms[] = {{}, {"--list"}, {"--check"}, {"--tifiles"}, {"--plain"}};
  const std::string image(reinterpret_cast<const char*>(data), size);
  for (const std::vector<std::string>& form : forms) {
    fuzzing::MemoryFuzzHost& host = fuzzing::fresh_host();
    host.put_file("IMG.V9", image);
    fuzzing::run_per_image(tool, {"IMG", ".V9", "IMG.V9"}, host,
                           parse_command_line(form, tool.options));
    fuzzing::check_memory(host, {"IMG.V9", "IMG"});
  }
  return 0;
}
