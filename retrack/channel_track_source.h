// SPDX-License-Identifier: MIT
#pragma once
// The track image open on channel 1, as the track reader's source.
//
// Its first bytes are read as they are asked for (they tell the image's kind); a PC99
// image of at most kWholeImageBytes (whole_image.h), every TI disk's, is then taken
// whole into memory that lives for the run: what was not read yet comes in one call, and
// the track reader reads every track from there (TrackSource::in_memory). Each byte of
// the image is so read once, in two calls. An image of another kind, or a larger one,
// is read as it is asked for.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "disk/track_reader.h"
#include "files/files.h"

namespace ti {

class ChannelTrackSource : public TrackSource {
 public:
  explicit ChannelTrackSource(Files& files);
  // As the open found it: no look-up of its own.
  std::uint64_t size() override { return size_; }
  std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t n) override;
  std::optional<BytesView> in_memory() override { return whole_; }
  // Reads the rest of the image into memory, when it fits: read_at and in_memory serve it
  // from there on.
  void take_whole();

 private:
  Files& files_;
  std::uint64_t size_;
  char* memory_ = nullptr;  // the run's memory for an image that fits
  std::size_t held_ = 0;    // the bytes from the image's start read into it so far
  std::optional<BytesView> whole_;
};

}  // namespace ti
