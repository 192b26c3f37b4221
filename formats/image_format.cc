// SPDX-License-Identifier: MIT
#include "formats/image_format.h"

#include <array>

#include "formats/hfe_header.h"

namespace ti {

// The HFE signature is tried first, then the flux headers; content matching neither counts as
// PC99, so telling the kind never fails. Opening then points the tracks at the file itself or at a
// decoder built over it.
TrackFormat track_format_of(BytesView start) {
  if (has_hfe_signature(start)) return TrackFormat::hfe;
  switch (flux_format(start)) {
    case FluxFormat::scp: return TrackFormat::scp;
    case FluxFormat::mfi: return TrackFormat::mfi;
    case FluxFormat::none: break;
  }
  return TrackFormat::pc99;
}

bool TrackImageInput::open(TrackSource& file, Bytes& refusal) {
  std::array<char, kFormatLook> start{};
  const std::size_t got = file.read_at(0, start.data(), start.size());
  format_ = track_format_of(BytesView(start.data(), got));
  hfe_.reset();
  flux_.reset();
  // PC99 needs no more than this; a refused HFE image also leaves tracks_ here, with format_
  // already hfe.
  tracks_ = &file;
  if (format_ == TrackFormat::hfe) {
    hfe_.emplace();
    if (!hfe_->open(file, refusal)) return false;
    tracks_ = &*hfe_;
  } else if (format_ == TrackFormat::scp || format_ == TrackFormat::mfi) {
    flux_ = std::make_unique<FluxTrackImage>(
        file, format_ == TrackFormat::scp ? FluxFormat::scp : FluxFormat::mfi);
    tracks_ = flux_.get();
  }
  return true;
}

}  // namespace ti
