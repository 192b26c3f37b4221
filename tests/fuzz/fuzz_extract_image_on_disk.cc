// SPDX-License-Identifier: MIT
// UNSPOOL's per-image procedure on arbitrary image bytes, through the real host layer in
// a scratch directory: what only the real file system shows (its own refusals of names,
// the held directory's handle, the files as the system lays them out). Slower than the
// in-memory targets by the files it creates and removes for every input. A run-time error
// is a normal outcome; a crash, a sanitizer finding, or anything written beside the
// image's own output directory is a finding. Each form of the extractor in turn: the
// default files, the catalogue, TIFILES headers and plain contents.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_scratch.h"
#include "unspool/unspool_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ti;
  static const ToolSettings tool = unspool_settings();
  static const std::vector<std::string> forms[] = {{}, {"--list"}, {"--tifiles"}, {"--plain"}};
  fuzzing::enter_scratch_directory();
  for (const std::vector<std::string>& form : forms) {
    fuzzing::put_file("IMG.V9", data, size);
    fuzzing::run_per_image(tool, {"IMG", ".V9", "IMG.V9"}, parse_command_line(form, tool.options));
    fuzzing::check_and_clear({"IMG.V9", "IMG"});
  }
  return 0;
}
