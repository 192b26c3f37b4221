// SPDX-License-Identifier: MIT
#pragma once
// The second-side pass over a finished V9T9 sector image.
//
// A double-sided PC99 track image holds side 0's tracks, then side 1's, each side from
// the outermost cylinder inwards. The TI disk counts its logical tracks down the first
// side and back up the second, so logical track T (T tracks per side) is cylinder T-1 of
// side 1 and the last logical track is cylinder 0 of side 1. Converted in file order, the
// second side's track blocks therefore come out end for end; this pass swaps them back,
// in place.
//
// Which blocks form the second side comes from the disk's own geometry where the volume
// information block gives one that agrees with its total (sides 1 or 2, tracks per side
// T, sides x T x sectors per track = total): a single-sided disk is left alone, and a
// double-sided one has its blocks T to 2T-1 reversed. Without such a geometry the disk is
// taken for 40 tracks a side, and blocks 40 to 79 are reversed.
//
// The converter itself does without the pass: it writes each track of the image straight
// to the block the pass would move it to (SectorImageOrder, disk/track_layout.h). The
// pass stays for a sector image that is already written in the image's order.
#include <cstdint>
#include <optional>

#include "batch/batch.h"
#include "base/bytes.h"
#include "disk/track_layout.h"

namespace ti {

// The bytes of a sector image as the pass sees them, at 0-based offsets, with the rules
// of a file: a read past the end returns fewer bytes or none, a write past the end
// extends it (a gap between the old end and the write reads as zeros).
class BlockFile {
 public:
  virtual ~BlockFile() = default;
  virtual Bytes read(std::uint64_t offset, std::size_t n) = 0;
  virtual void write(std::uint64_t offset, BytesView data) = 0;
};

// The pass itself: swaps the blocks of run pair by pair, from the outside in, both blocks
// of a pair read before both are written. A block that reads back empty (beyond the end
// of the file) is not written; a block written beyond the end extends the file.
void swap_blocks(BlockFile& file, BlockRun run, std::uint64_t block_length);

// Reverses the second side in place in the sector image that this run has just written
// and still holds open on channel 2 for reading and writing, then closes it. The pass
// works on that very file: it never opens anything by name, so a link put in place of the
// image's name after the conversion cannot lead it to another file. With channel 2 not
// open there is no such file: 75 "Path/File access error", and nothing is touched.
void reverse_second_side(Session& session, BlockRun run, std::uint64_t block_length);

// The bytes of a sector image from offset base on, in memory: the conversion keeps the
// second side of a small disk here and puts it in order before it is written.
class MemoryBlockFile : public BlockFile {
 public:
  MemoryBlockFile(Bytes& bytes, std::uint64_t base) : bytes_(bytes), base_(base) {}
  Bytes read(std::uint64_t offset, std::size_t n) override;
  void write(std::uint64_t offset, BytesView data) override;

 private:
  Bytes& bytes_;
  std::uint64_t base_;
};

}  // namespace ti
