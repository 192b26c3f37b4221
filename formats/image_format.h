// SPDX-License-Identifier: MIT
#pragma once
// The kinds of track image the tools read, told by their content, and the one place
// that turns each into what the track reader reads: the bytes of PC99 tracks. A PC99
// image is that already (it has no header); an HFE image is known by its signature and
// its cells are decoded track by track (hfe_track_source.h); a flux image (SCP, MFI) by
// its header, its flux decoded and its turns weighed track by track
// (flux/flux_track_image.h). Another format is one more kind here and one file that
// yields its tracks.
//
//   TrackImageInput input;
//   Bytes refusal;
//   if (!input.open(file, refusal)) ...;   // a format it knows, in a form it does not read
//   reader.open(input.tracks());
#include <cstddef>
#include <memory>
#include <optional>

#include "base/bytes.h"
#include "disk/track_reader.h"
#include "flux/flux_track_image.h"
#include "formats/hfe_track_source.h"

namespace ti {

enum class TrackFormat { pc99, hfe, scp, mfi };

// The bytes an image must begin with for its kind to be told (fewer: a short image).
inline constexpr std::size_t kFormatLook = kFluxMagicSize;

// The kind of a track image from its first bytes: a signature, else PC99.
TrackFormat track_format_of(BytesView start);

class TrackImageInput {
 public:
  // Tells the kind of the image in file and makes its tracks ready. False, with refusal
  // saying why, for an image of a known kind that is not read (a version or encoding).
  // A flux image whose header is not its format's raises 5 "Illegal function call".
  bool open(TrackSource& file, Bytes& refusal);
  TrackFormat format() const { return format_; }
  // The image as PC99 tracks, valid while this input and file are.
  TrackSource& tracks() { return *tracks_; }
  // The flux image, when the image is one: the turns each sector came from.
  const FluxTrackImage* flux() const { return flux_.get(); }

 private:
  TrackFormat format_ = TrackFormat::pc99;
  TrackSource* tracks_ = nullptr;
  std::optional<HfeTrackSource> hfe_;
  std::unique_ptr<FluxTrackImage> flux_;
};

}  // namespace ti
