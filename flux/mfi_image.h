// SPDX-License-Identifier: MIT
#pragma once
// MFI, MAME's floppy image, as MAME and its floptool write it.
//
//   header, 32 bytes: "MAMEFLOPPYIMAGE\0", u32 cylinders (the top two bits: the steps
//     the cylinders are counted in, 0 whole, 1 half, 2 quarter), u32 heads, u32 form
//     factor, u32 variant
//   then one entry of 16 bytes per track, cylinder by cylinder, head by head: {u32
//     offset, u32 compressed size, u32 size, u32 write splice}; size 0: unformatted
//   each track: zlib-compressed u32 values, one turn; bits 0-27 the time since the
//     value before, in 1/200,000,000 of a turn; bits 28-31 what happens there: 0 a flux
//     transition, others the start of a stretch without flux or of a damaged one, or
//     its end
//
// All integers are little-endian. A stretch without flux or a damaged one is read as no
// transition at all: its sectors read as damaged.
#include <cstdint>
#include <vector>

#include "disk/track_reader.h"
#include "flux/flux_image.h"

namespace ti {

class MfiImage : public FluxImage {
 public:
  static constexpr std::size_t kHeaderSize = 32;
  static constexpr std::size_t kEntrySize = 16;
  static constexpr std::uint32_t kTurnUnits = 200000000;
  static constexpr unsigned kMaxCylinders = 100;

  // Raises 5 "Illegal function call" when the header or the track table is not whole,
  // or holds no track.
  explicit MfiImage(TrackSource& source);
  bool has_track(unsigned cylinder, unsigned head) const override;
  void read_track(unsigned cylinder, unsigned head, FluxTrack& track) override;

 private:
  struct Entry {
    std::uint32_t offset = 0;
    std::uint32_t compressed = 0;
    std::uint32_t size = 0;
  };
  const Entry* entry(unsigned cylinder, unsigned head) const;
  bool inflate_track(const Entry& e);

  TrackSource& source_;
  std::uint64_t size_ = 0;
  unsigned resolution_ = 0;  // the cylinders are counted in 1 << resolution_ steps each
  std::vector<Entry> entries_;
  std::vector<unsigned char> compressed_;  // one track's, reused
  std::vector<unsigned char> values_;      // one track's inflated, reused
};

}  // namespace ti
