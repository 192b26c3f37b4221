// SPDX-License-Identifier: MIT
#pragma once
// Where unspool reads an image's sectors from once the image is known: the sector image
// open on channel 1 itself, or a track image on channel 1 read as the sector image that
// retrack would make of it (track_image_sectors.h). The reads mean the same in both: a
// 1-based position, and reads that return fewer bytes, possibly none, at the end.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "batch/batch.h"
#include "disk/file_system.h"
#include "unspool/track_image_sectors.h"

namespace ti {

class ImageSource : public SectorReader {
 public:
  explicit ImageSource(Files& files) : files_(files) {}

  // For an image on channel 1 that failed the volume check: whether it is a PC99 track
  // image of a TI disk (track_image_sectors.h). If so, its sectors are read through the
  // track reader from now on, and its damage has been named; if not, nothing changes.
  // With say_damage false, its damage is neither said nor noted (track_image_sectors.h).
  bool take_track_image(Session& session, BytesView image_name, bool say_damage = true);
  // The track image's sectors, when the image is one.
  TrackImageSectors* track_sectors() { return track_ ? &*track_ : nullptr; }
  bool track_image() const { return track_.has_value(); }

  // 1-based; a position of 0 or less raises 63 "Bad record number".
  void set_position(std::int64_t position);
  Bytes read(std::size_t n);
  std::size_t read_into(char* dst, std::size_t n);
  // Sector n of the disk, for the file system's reading: the position moves behind it.
  std::size_t read_sector(std::uint32_t n, char* out) override;
  // The sector image's length in bytes.
  std::uint64_t size();
  // Closes channel 1.
  void close();

 private:
  Files& files_;
  std::optional<TrackImageSectors> track_;
  std::uint64_t offset_ = 0;  // of a track image's sectors, 0-based
};

// The start that the catalogue and the check share, as steps 1-3 (the image opened, its
// volume information block read, the volume check): opens the image on channel 1 and
// puts its volume information block into volume, from the sector image itself or, for a
// track image, through the track reader, which source reads from then on. For an image
// of neither kind, says " is not a V9T9 disk." and returns false; the image stays open
// (the front end ends the batch, which closes it).
bool open_disk_image(Session& session, Steps& steps, const ImageName& image, ImageSource& source,
                     Bytes& volume, bool say_damage = true);

}  // namespace ti
