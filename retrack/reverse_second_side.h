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
#include <cstdint>
#include <optional>

#include "common/batch.h"
#include "common/bytes.h"

namespace ti {

// Bytes 17 and 18 of the volume information block; 0 where the block was cut short.
struct DiskSides {
  unsigned tracks_per_side = 0;
  unsigned sides = 0;
};

// A run of track blocks to be reversed end for end: count blocks from first on.
struct BlockRun {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
};

// The blocks of the second side; none for a single-sided disk.
std::optional<BlockRun> second_side_blocks(unsigned total_sectors, unsigned sectors_per_track,
                                           DiskSides sides);

// Reverses the second side of base + ".V9" in the current directory. Opens it for update
// on channel 2, swaps the blocks pair by pair (both read before both are written), and
// closes it. A block that reads back empty (beyond the end of the file) is not written;
// a block written beyond the end extends the file.
void reverse_second_side(Session& session, const Bytes& base, unsigned total_sectors,
                         unsigned sectors_per_track, DiskSides sides);

}  // namespace ti
