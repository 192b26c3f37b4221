// RETRACK's per-image procedure, second-side pass included, on arbitrary track-image
// bytes, through the real host layer in a scratch directory. A run-time error is a
// normal outcome; a crash, a sanitizer finding, or any file but the one sector image
// written is a finding.
#include <cstddef>
#include <cstdint>

#include "common/batch.h"
#include "common/console.h"
#include "common/files.h"
#include "common/run_time_error.h"
#include "common/steps.h"
#include "retrack/convert_track_image.h"
#include "tests/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ti;
  fuzzing::enter_scratch_directory();
  fuzzing::put_file("IMG.DSK", data, size);
  fuzzing::QuietHost host;
  {
    Console console(host);
    Files files(host);
    FailureHandler handler;  // RETRACK has none: every failure ends the run
    Session session{host, console, files, handler};
    ImageName image{"IMG", ".DSK", "IMG.DSK"};
    try {
      convert_track_image(session, image);
      files.close_all(/*report_failures=*/true);
    } catch (const RunTimeError&) {
      files.close_all(/*report_failures=*/false);
    }
  }
  fuzzing::check_and_clear({"IMG.DSK", "IMG.V9"});
  return 0;
}
