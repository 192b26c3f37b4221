// SPDX-License-Identifier: MIT
// The reading rule of the listing file over arbitrary bytes, over the in-memory host:
// names are read until the end (or a Ctrl-Z), and the only failure is the run-time
// error of blanks left at the end. The first byte's low bit chooses a listing of the
// names' own bytes or one in UTF-16, as cmd.exe writes it when asked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/files.h"
#include "batch/listing_reader.h"
#include "base/run_time_error.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {
constexpr char kListing[] = "~~~~~~~~.~~~";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ti;
  fuzzing::MemoryFuzzHost& host = fuzzing::fresh_host();
  if (size == 0) return 0;
  const bool utf16 = data[0] & 1;
  ++data;
  --size;
  host.put_file(kListing, std::string(reinterpret_cast<const char*>(data), size));
  {
    Files files(host);
    files.open(kListingChannel, kListing, OpenMode::input);
    ListingReader reader(files, kListingChannel, utf16 ? &host : nullptr);
    std::size_t names = 0;
    try {
      while (!reader.at_end()) {
        Bytes name = reader.next_name();
        // Every name takes at least one byte of the file: the walk cannot run away.
        if (++names > size) std::abort();
        (void)name;
      }
    } catch (const RunTimeError& e) {
      if (e.number() != err::input_past_end) std::abort();
    }
    files.close_all(/*report_failures=*/true);
  }
  fuzzing::check_memory(host, {kListing});
  return 0;
}
