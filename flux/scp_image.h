// SPDX-License-Identifier: MIT
#pragma once
// SCP, the SuperCard Pro's flux image, which Greaseweazle and most flux readers write.
//
//   header, 16 bytes: "SCP", version, disk type, revolutions, first track, last track,
//     flags (bit 0: read from the index), bit-cell width (0 = 16 bits), heads (0 both,
//     1 side 0 only, 2 side 1 only), resolution (a tick is (n + 1) x 25 ns), u32
//     checksum of the rest
//   at 0x10: 168 u32 offsets of the track blocks, track = cylinder x 2 + side (0 absent);
//     with one head some tools number the tracks one after the other instead
//   a track block: "TRK", its track number, then per revolution {u32 duration in ticks,
//     u32 count of flux values, u32 offset of the values from the block's start}
//   flux values: u16 big-endian ticks between transitions; 0 adds 65,536 to the next
//
// All integers but the flux values are little-endian. The revolutions of a track are
// consecutive turns and are read as one stream, so that whether they start at the index
// (flag bit 0) or anywhere makes no difference: a sector that a revolution's start cuts
// is read across it. The checksum is not checked: a capture
// whose checksum disagrees still holds what it holds, and the sectors' own check bytes
// say what is damaged.
#include <array>
#include <cstdint>
#include <vector>

#include "disk/track_reader.h"
#include "flux/flux_image.h"

namespace ti {

class ScpImage : public FluxImage {
 public:
  static constexpr std::size_t kHeaderSize = 0x10;
  static constexpr std::size_t kTrackEntries = 168;
  static constexpr unsigned kMaxRevolutions = 32;

  // Raises 5 "Illegal function call" when the header or track table is not whole, or
  // the flux values are not 16 bits wide.
  explicit ScpImage(TrackSource& source);
  bool has_track(unsigned cylinder, unsigned head) const override;
  void read_track(unsigned cylinder, unsigned head, FluxTrack& track) override;

 private:
  std::uint32_t entry(unsigned cylinder, unsigned head) const;

  TrackSource& source_;
  std::uint64_t size_ = 0;
  unsigned revolutions_ = 0;
  bool one_after_the_other_ = false;  // track entries numbered without a gap for the head
  unsigned only_head_ = 0;            // with one head: which
  bool one_head_ = false;
  double tick_ns_ = 25;
  std::array<std::uint32_t, kTrackEntries> offsets_{};
  std::vector<unsigned char> bytes_;  // one revolution's values, reused
};

}  // namespace ti
