// SPDX-License-Identifier: MIT
#pragma once
// A flux image: the tracks of a disk as flux timings, read track by track from the
// image's bytes (an SCP capture, scp_image.h, or MAME's MFI, mfi_image.h). The readers
// know nothing of recordings or sectors; the phase-locked loop (phase_locked_loop.h)
// turns a track's flux into cells.
//
// Every reader is bounded: a count, an offset or a size in the image that points past
// its end or beyond what a track can hold makes that track one without flux (its
// sectors then read as missing), never a read outside the image or a buffer that grows
// with what the image claims. Only a header that is not the format's is refused.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/bytes.h"
#include "disk/track_reader.h"
#include "flux/flux_track.h"

namespace ti {

enum class FluxFormat { none, scp, mfi };

// The format of the image by its first bytes ("SCP", "MAMEFLOPPYIMAGE").
FluxFormat flux_format(BytesView first_bytes);
// Enough of an image's start to tell its format.
inline constexpr std::size_t kFluxMagicSize = 16;

class FluxImage {
 public:
  virtual ~FluxImage() = default;
  // Cylinders and heads the image has room for (a track among them may be absent).
  unsigned cylinders() const { return cylinders_; }
  unsigned heads() const { return heads_; }
  // Whether the image holds a track of that cylinder and head (with flux or not).
  virtual bool has_track(unsigned cylinder, unsigned head) const = 0;
  // Reads the flux of a track into track (emptied first). A track that is absent, has
  // no flux, or whose data the image does not hold whole, comes out empty.
  virtual void read_track(unsigned cylinder, unsigned head, FluxTrack& track) = 0;

  // The most flux transitions a track may hold, all turns together: a turn of 200 ms
  // holds about 100,000 in MFM, so this leaves room for a dozen turns of noise.
  static constexpr std::size_t kMaxTransitions = std::size_t{1} << 21;

 protected:
  FluxImage() = default;
  unsigned cylinders_ = 0;
  unsigned heads_ = 0;
};

// Opens the flux image of source, whose format flux_format told; raises 5 "Illegal
// function call" with the cause when the header is not whole or not the format's.
std::unique_ptr<FluxImage> open_flux_image(TrackSource& source, FluxFormat format);

}  // namespace ti
