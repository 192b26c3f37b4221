// SPDX-License-Identifier: MIT
// RETRACK's per-image procedure, second-side pass included, on arbitrary track-image
// bytes, over the in-memory host. A run-time error is a normal outcome; a crash, a
// sanitizer finding, any file but the one sector image written, or a handle left open is
// a finding.
//
// The sector image may grow to kLargestImage, the size of the largest disk the format
// describes (two sides of 40 tracks of 18 sectors): every geometry can be converted to its
// end, the last track and the second-side pass included. An input of a few kilobytes that
// claims a disk of megabytes is stopped where the sector image passes that size, by the
// full disk that the program already meets on any host: past the largest real disk such
// an input only repeats, sector after sector, the damage of tracks it does not hold, and
// that is the time the fuzzing would otherwise spend. The full disk is itself a path worth
// fuzzing (an output cut short, its channel closed without a report).
#include <cstddef>
#include <cstdint>
#include <string>

#include "retrack/retrack_settings.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {
constexpr std::uint64_t kLargestImage = 2 * 40 * 18 * 256;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ti;
  static const ToolSettings tool = retrack_settings();
  fuzzing::MemoryFuzzHost& host = fuzzing::fresh_host(kLargestImage);
  host.put_file("IMG.DSK", std::string(reinterpret_cast<const char*>(data), size));
  fuzzing::run_per_image(tool, {"IMG", ".DSK", "IMG.DSK"}, host);
  fuzzing::check_memory(host, {"IMG.DSK", "IMG.V9"});
  return 0;
}
