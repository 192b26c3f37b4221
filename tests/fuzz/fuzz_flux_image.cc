// SPDX-License-Identifier: MIT
// Any bytes as an SCP or MFI flux image (the first byte chooses which header goes in
// front of the rest, unless the input has one already), decoded whole into the track
// image of its disk: the readers stay within the image and their bounds, the loop
// within its buffer, and a header that is not the format's is refused with error 5.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/run_time_error.h"
#include "disk/track_reader.h"
#include "flux/flux_track_image.h"
#include "tests/fixtures/memory_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string image(reinterpret_cast<const char*>(data), size);
  ti::FluxFormat format = ti::flux_format(image);
  if (format == ti::FluxFormat::none) {
    if (image.empty()) return 0;
    const bool mfi = (image[0] & 1) != 0;
    image.erase(0, 1);
    image.insert(0, mfi ? std::string("MAMEFLOPPYIMAGE\0", 16) : std::string("SCP"));
    format = mfi ? ti::FluxFormat::mfi : ti::FluxFormat::scp;
  }
  try {
    ti::BytesTrackSource file(image);
    ti::FluxTrackImage flux(file, format);
    std::vector<char> out(static_cast<std::size_t>(flux.size()));
    if (flux.read_at(0, out.data(), out.size()) != out.size()) __builtin_trap();
    ti::TrackImageReader reader;
    reader.open(flux);
    reader.first_data_field();
  } catch (const ti::RunTimeError& e) {
    if (e.number() != ti::err::illegal_function_call) __builtin_trap();
  }
  return 0;
}
