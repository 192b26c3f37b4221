// SPDX-License-Identifier: MIT
#pragma once
// Where unspool reads an image's sectors from once the image is known: the sector image
// open on channel 1 itself, or a track image on channel 1 read as the sector image that
// retrack would make of it (track_image_sectors.h). The reads mean the same in both: a
// 1-based position, and reads that return fewer bytes, possibly none, at the end.
//
// A sector image of at most kWholeImageBytes (whole_image.h: every TI disk there is) is read
// whole, with one call, into memory that lives for the run, and served from there: its
// runs of data sectors then go to the output files straight from that memory, each file
// in one gathered write, which costs less than a copy inside the host of a few sectors
// (Files::write_borrowed). A larger image is read a record at a time, its runs copied
// from file to file inside the host.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "batch/batch.h"
#include "disk/file_system.h"
#include "files/whole_image.h"
#include "unspool/track_image_sectors.h"

namespace ti {

class ImageSource : public SectorReader {
 public:
  explicit ImageSource(Files& files) : files_(files) {}

  // For an image on channel 1 that failed the volume check: whether it is a track image
  // of a TI disk, PC99 or of a format known by its signature such as HFE
  // (track_image_sectors.h). If so, its sectors are read through the track reader from
  // now on, and its damage has been named; if not, nothing changes.
  // With say_damage false, its damage is neither said nor noted (track_image_sectors.h).
  bool take_track_image(Session& session, BytesView image_name, bool say_damage = true);
  // The track image's sectors, when the image is one.
  TrackImageSectors* track_sectors() { return track_ ? &*track_ : nullptr; }
  bool track_image() const { return track_.has_value(); }

  // Reads the image on channel 1 whole, when its open found it at most kWholeImageBytes
  // long (and not empty: a file that says it is empty may still have bytes to read).
  void read_whole_image();
  bool in_memory() const { return whole_.has_value(); }
  // In memory: the next n bytes from the position on (fewer at the image's end), and the
  // position moved past them. The view stays valid until the next image is read.
  BytesView take(std::size_t n);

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
  std::uint64_t offset_ = 0;  // of a track image's sectors or an image in memory, 0-based
  std::optional<BytesView> whole_;  // the image, read whole
};

// Says that the image (its name as the progress lines show it) is of neither kind: its
// name and " is not a V9T9 disk." on the console.
void say_not_an_image(Session& session, BytesView shown);

// The start that the catalogue and the check share, as steps 1-3 (the image opened, its
// volume information block read, the volume check): opens the image on channel 1 and
// puts its volume information block into volume, from the sector image itself or, for a
// track image, through the track reader, which source reads from then on. For an image
// of neither kind, says " is not a V9T9 disk." and returns false; the image stays open
// (the front end ends the batch, which closes it).
bool open_disk_image(Session& session, Steps& steps, const ImageName& image, ImageSource& source,
                     Bytes& volume, bool say_damage = true);

}  // namespace ti
