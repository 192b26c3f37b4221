// SPDX-License-Identifier: MIT
#include "formats/pc99_writer.h"

#include "cells/track_encoder.h"

namespace ti {

// Encodes each track into one reused buffer and hands it to the sink before asking for the next,
// since the sectors fetched stay valid only until the next call.
void write_pc99(const DiskGeometry& geometry, DiskSectors& sectors, ImageSink& sink) {
  const std::size_t length =
      geometry.encoding == Encoding::fm ? kFmTrackLength : kMfmTrackLength;
  TrackBytes track;
  for (unsigned side = 0; side < geometry.sides; ++side)
    for (unsigned c = 0; c < geometry.tracks_per_side; ++c) {
      TrackPlace place{geometry.encoding, c, side, geometry.sectors_per_track};
      encode_ti_track(place, sectors.track(sector_image_track(geometry, c, side)), length, track);
      // The size written is the encoded one, which can exceed length.
      sink.write(reinterpret_cast<const char*>(track.bytes().data()), track.size());
    }
}

}  // namespace ti
