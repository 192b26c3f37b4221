// SPDX-License-Identifier: MIT
#pragma once
// How a PC99 track image lays out a disk, and where its tracks go in a sector image.
//
// A PC99 track image is the raw data of every track, one after the other, with no
// header: side 0 cylinders 0 to N-1, then side 1 cylinders 0 to N-1. Each track has a
// fixed length, 3253 bytes in FM (single density) and 6872 in MFM (double density).
// Each sector on a track is recorded as
//
//   gap and sync bytes, [A1 A1 A1 in MFM], ID mark 0xFE, ID field (cylinder, side,
//   sector, size code), 2 check bytes, gap and sync bytes, [A1 A1 A1], data mark 0xFB
//   (0xF8: deleted data), data field of 256 bytes, 2 check bytes, gap bytes
//
// The TI disk counts its logical tracks down side 0 and back up side 1, so the second
// side's tracks come out of the image end for end: logical track T (T tracks a side) is
// side 1's innermost cylinder. SectorImageOrder maps the tracks of the image onto the
// blocks of the sector image.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ti {

inline constexpr unsigned char kIdMark = 0xFE;
inline constexpr unsigned char kDataMark = 0xFB;
inline constexpr unsigned char kDeletedDataMark = 0xF8;
inline constexpr unsigned char kMfmSync = 0xA1;  // three of them lead each MFM mark
inline constexpr std::size_t kMfmSyncCount = 3;
inline constexpr std::size_t kIdFieldSize = 4;
inline constexpr std::size_t kDataFieldSize = 256;
inline constexpr std::size_t kCheckBytesSize = 2;
// What emulators store as the check bytes when they keep no CRC.
inline constexpr unsigned char kPseudoCheckByte = 0xF7;

inline constexpr std::size_t kFmTrackLength = 3253;
inline constexpr std::size_t kMfmTrackLength = 6872;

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

// The blocks of the second side; none for a single-sided disk. Where the volume
// information block gives a geometry that agrees with its total (sides 1 or 2, tracks
// per side T, sides x T x sectors per track = total) a single-sided disk has none and a
// double-sided one blocks T to 2T-1; without such a geometry the disk is taken for 40
// tracks a side, blocks 40 to 79. A disk of exactly 360 sectors (40 tracks, one side,
// 9 sectors) never has its blocks reordered.
std::optional<BlockRun> second_side_blocks(unsigned total_sectors, unsigned sectors_per_track,
                                           DiskSides sides);

// Where each of the first `tracks` tracks of an image goes in the sector image: as if
// the image were first written in its own order and the second side's blocks then
// swapped pair by pair from the outside in, both blocks of a pair read before both are
// written. A block that lies beyond the end of what is written at that moment reads as
// nothing and is not written; a write beyond the end extends the file, and the stretch
// between reads as zeros (a disk of fewer tracks than the second side's end).
class SectorImageOrder {
 public:
  SectorImageOrder(std::uint64_t tracks, std::optional<BlockRun> run);

  // The blocks track t of the image is written to: one, or two for a track that stays
  // where it is and is copied to its partner's place too. A track the swap overwrites
  // everywhere has none.
  struct Blocks {
    std::array<std::uint64_t, 2> block{};
    unsigned count = 0;
  };
  Blocks blocks_of_track(std::uint64_t track) const;
  // The image track that sector image block b holds, or none (zeros).
  std::optional<std::uint64_t> track_of_block(std::uint64_t block) const;
  // The number of blocks of the sector image.
  std::uint64_t block_count() const { return blocks_; }
  // Whether track t of the image lies on the second side (the run's tracks).
  bool on_second_side(std::uint64_t track) const;
  // The blocks inside the run that hold zeros, for a writer to fill.
  const std::vector<std::uint64_t>& zero_blocks() const { return zero_blocks_; }

 private:
  bool in_run(std::uint64_t block) const;
  std::uint64_t tracks_;
  std::optional<BlockRun> run_;
  std::uint64_t blocks_;
  // For each block of the run: the track it holds, kZeros, or kAbsent (beyond the end).
  static constexpr std::int64_t kZeros = -1;
  static constexpr std::int64_t kAbsent = -2;
  std::vector<std::int64_t> run_source_;
  std::vector<std::uint64_t> zero_blocks_;
};

}  // namespace ti
