// SPDX-License-Identifier: MIT
#pragma once
// A PC99 track image read directly, as the sector image that retrack would make of it;
// an HFE image too, its cells decoded into PC99 tracks (formats/image_format.h), known by
// its signature instead of the rule below.
//
// unspool takes a track image for what it is by its content, not by its name, with the
// front end's own rule (recognise_image, batch/diagnostics.h), so that an image it would
// name a PC99 track image is one that unspool reads: no volume mark "DSK" at bytes 13-15
// of the first sector (no sector image's volume information block), an ID mark and a
// data mark near the start, where a track has them, and "DSK" in that first data field.
//
// The image is read through the disk layer's track reader, exactly as retrack reads it:
// its tracks found, each track's sectors in ascending order, the second side's tracks in
// the sector image's order, a missing sector as zeros. Each track is read once up front
// to name its damage with retrack's lines (track_damage.h); after that, the sectors are
// served a track at a time, from the one track buffer of the reader, so that nothing is
// written and the memory used does not grow with the disk.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/bytes.h"
#include "batch/batch.h"
#include "disk/track_layout.h"
#include "disk/track_reader.h"
#include "formats/image_format.h"

namespace ti {

class TrackImageSectors {
 public:
  // Starts on the track image open on channel 1. Returns false, with nothing said, when
  // its first data field is no volume information block with the mark "DSK"; false with
  // a line on the error stream for an HFE image of a version or encoding not read. Sectors per
  // track of 0 fails as it does in retrack (11 "Division by zero", 6 "Overflow" for a
  // total of 0 as well).
  // whole: the image, when it was read whole already (it is then not read again). With
  // say_damage false, the damage is neither said nor noted: the disk check reports it in
  // its own lines (each_damaged_sector).
  bool open(Session& session, BytesView image_name, std::optional<BytesView> whole = std::nullopt,
            bool say_damage = true);

  // Calls each(sector, line) for each damaged sector of the image, in the image's track
  // order: sector is its place in the sector image (a track copied to two places gives
  // both), line the words of track_damage.h, without the image's name before them; then,
  // for an image cut short, once with no sector and the line of the tracks it lacks.
  void each_damaged_sector(
      BytesView image_name,
      const std::function<void(std::optional<std::uint64_t> sector, BytesView line)>& each);

  // The bytes of the sector image from offset (0-based) on: fewer at its end.
  std::size_t read_at(std::uint64_t offset, char* dst, std::size_t n);
  std::uint64_t size() const { return size_; }
  // Whether the tracks are recorded in MFM (double density), else FM.
  bool mfm() const;
  // Sector n of the sector image for the file system's reading (disk/file_system.h):
  // none of a sector that no ID field or data field gives.
  std::size_t read_sector(std::uint64_t n, char* out);

 private:
  class ChannelSource : public TrackSource {
   public:
    ChannelSource(Files& files, std::optional<BytesView> whole) : files_(files), whole_(whole) {}
    std::uint64_t size() override;
    std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t n) override;
    // The image read whole is the track reader's to read in place.
    std::optional<BytesView> in_memory() override { return whole_; }

   private:
    Files& files_;
    std::optional<BytesView> whole_;
  };

  std::optional<ChannelSource> source_;
  TrackImageInput input_;  // the image's tracks over source_ (PC99, HFE, flux)
  std::optional<SectorImageOrder> order_;
  unsigned sectors_per_track_ = 0;
  std::uint64_t block_length_ = 0;
  std::uint64_t size_ = 0;
  // The track the reader's buffer holds, valid until the reader reads another.
  std::optional<std::uint64_t> current_track_;
  const TrackSectors* sectors_ = nullptr;
};

}  // namespace ti
