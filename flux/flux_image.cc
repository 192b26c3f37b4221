// SPDX-License-Identifier: MIT
#include "flux/flux_image.h"

#include "flux/mfi_image.h"
#include "flux/scp_image.h"

namespace ti {

// Tells a flux image's format from its leading bytes and creates the matching reader, or a null
// pointer for no format.
FluxFormat flux_format(BytesView first_bytes) {
  if (first_bytes.substr(0, 3) == "SCP") return FluxFormat::scp;
  // The explicit length makes the closing zero byte part of the comparison.
  if (first_bytes.substr(0, 16) == BytesView("MAMEFLOPPYIMAGE\0", 16)) return FluxFormat::mfi;
  return FluxFormat::none;
}

std::unique_ptr<FluxImage> open_flux_image(TrackSource& source, FluxFormat format) {
  if (format == FluxFormat::scp) return std::make_unique<ScpImage>(source);
  if (format == FluxFormat::mfi) return std::make_unique<MfiImage>(source);
  return nullptr;
}

}  // namespace ti
