// SPDX-License-Identifier: MIT
#pragma once
// A PC99 track image read directly, as the sector image that retrack would make of it.
//
// unspool takes a track image for what it is by its content, not by its name: the first
// 256 bytes carry no volume mark "DSK" at bytes 13-15 (so they are no sector image's
// volume information block), and the track begins as a PC99 track does, with gap bytes
// and an ID mark behind its sync bytes within its first 256 bytes: 0xFF gap and 0x00
// sync in FM, 0x4E gap and 0xA1 0xA1 0xA1 in MFM.
//
// The image is read through the disk layer's track reader, exactly as retrack reads it:
// its tracks found, each track's sectors in ascending order, the second side's tracks in
// the sector image's order, a missing sector as zeros. Each track is read once up front
// to name its damage with retrack's lines (track_damage.h); after that, the sectors are
// served a track at a time, from the one track buffer of the reader, so that nothing is
// written and the memory used does not grow with the disk.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "batch/batch.h"
#include "disk/track_layout.h"
#include "disk/track_reader.h"

namespace ti {

// Whether the first bytes of an image (up to 256) are those of a PC99 track image.
bool looks_like_track_image(BytesView start);

class TrackImageSectors {
 public:
  // Starts on the track image open on channel 1. Returns false, with nothing said, when
  // its first data field is no volume information block with the mark "DSK". Sectors per
  // track of 0 fails as it does in retrack (11 "Division by zero", 6 "Overflow" for a
  // total of 0 as well).
  bool open(Session& session, BytesView image_name);

  // The bytes of the sector image from offset (0-based) on: fewer at its end.
  std::size_t read_at(std::uint64_t offset, char* dst, std::size_t n);
  std::uint64_t size() const { return size_; }

 private:
  class ChannelSource : public TrackSource {
   public:
    explicit ChannelSource(Files& files) : files_(files) {}
    std::uint64_t size() override;
    std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t n) override;

   private:
    Files& files_;
  };

  std::optional<ChannelSource> source_;
  std::optional<SectorImageOrder> order_;
  unsigned sectors_per_track_ = 0;
  std::uint64_t block_length_ = 0;
  std::uint64_t size_ = 0;
  // The track the reader's buffer holds, valid until the reader reads another.
  std::optional<std::uint64_t> current_track_;
  const TrackSectors* sectors_ = nullptr;
};

}  // namespace ti
