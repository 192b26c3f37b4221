// SPDX-License-Identifier: MIT
// RETRACK's per-image procedure, second-side pass included, on arbitrary track-image
// bytes, over the in-memory host. A run-time error is a normal outcome; a crash, a
// sanitizer finding, any file but the one sector image written, or a handle left open is
// a finding.
//
// The sector image may grow to kLargestImage, 80 sectors: the default second side
// (tracks 40 to 79, when the volume block gives no geometry) of a disk of one sector a
// track, so that every geometry of the format can be converted to its end, the last track
// and the second-side pass included, with a small volume block. An input of a few
// kilobytes that claims a larger disk is stopped where the sector image passes that
// size, by the full disk that the program already meets on any host: past it such an
// input only repeats, sector after sector, the damage of tracks it does not hold, and
// that is the time the fuzzing would otherwise spend. The full disk is itself a path
// worth fuzzing (an output cut short, its channel closed without a report).
#include <cstddef>
#include <cstdint>
#include <string>

#include "retrack/retrack_settings.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {
constexpr std::uint64_t kLargestImage = 80 * 256;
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
