// SPDX-License-Identifier: MIT
#pragma once
// Where retrack's sectors go: the sector image open on channel 2.
//
// A write call costs the kernel more than the bytes it moves (a few microseconds each on
// a journalled file system), so a disk of at most kWholeImageBytes (1 MiB: every TI disk
// there is; double-sided, double density and 80 tracks is 720 KiB) is assembled in memory
// that lives for the run and written with one call when it is whole. A larger disk goes
// out as its tracks are read: the tracks whose blocks follow one another in the sector
// image, in one gathered write straight from the track buffer. Either way the memory is
// bounded: 1 MiB, plus the track buffer.
#include <cstdint>
#include <vector>

#include "files/files.h"
#include "files/whole_image.h"

namespace ti {

class SectorImageSink {
 public:
  // blocks: the blocks of the sector image (block_length bytes each, a track's sectors).
  SectorImageSink(Files& files, std::uint64_t block_length, std::uint64_t blocks);

  // Whether the image is assembled in memory (written by finish alone).
  bool in_memory() const { return in_memory_; }

  // The sectors of one track, for block. Written track by track, they wait to go out
  // with the tracks before or after them; the slices must stay valid until flush.
  void add(std::uint64_t block, const std::vector<HostSlice>& sectors);
  // The same sectors for a block that does not join the others (a track in more than one
  // block, the zeros of a block that no track fills): what waits goes first.
  void put(std::uint64_t block, const std::vector<HostSlice>& sectors);
  // Writes what waits (track by track); nothing to do in memory. Before the track buffer
  // is read again, and before a damaged track is named.
  void flush();
  // Writes what is left: the whole image, when it was assembled in memory.
  void finish();

 private:
  void write(std::uint64_t block, const std::vector<HostSlice>& sectors);

  Files& files_;
  std::uint64_t block_length_;
  std::uint64_t image_bytes_;
  bool in_memory_;
  char* image_ = nullptr;  // the run's memory for a whole image, when in memory
  // Track by track: the slices waiting, for the blocks first_ .. first_ + count_ - 1.
  std::vector<HostSlice> slices_;
  std::uint64_t first_ = 0;
  std::uint64_t count_ = 0;
};

}  // namespace ti
