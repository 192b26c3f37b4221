// UNSPOOL's per-image procedure on arbitrary image bytes, through the real host layer in
// a scratch directory. A run-time error is a normal outcome; a crash, a sanitizer
// finding, or anything written beside the image's own output directory is a finding.
#include <cstddef>
#include <cstdint>

#include "common/batch.h"
#include "common/console.h"
#include "common/files.h"
#include "common/run_time_error.h"
#include "common/steps.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "unspool/extract_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ti;
  fuzzing::enter_scratch_directory();
  fuzzing::put_file("IMG.V9", data, size);
  fuzzing::QuietHost host;
  {
    Console console(host);
    Files files(host);
    FailureHandler handler;
    handler.install();
    Session session{host, console, files, handler};
    ImageName image{"IMG", ".V9", "IMG.V9"};
    try {
      extract_image(session, image);
      files.close_all(/*report_failures=*/true);
    } catch (const RunTimeError&) {
      files.close_all(/*report_failures=*/false);
    }
  }
  fuzzing::check_and_clear({"IMG.V9", "IMG"});
  return 0;
}
