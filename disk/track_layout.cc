// SPDX-License-Identifier: MIT
#include "disk/track_layout.h"

#include <algorithm>

namespace ti {
namespace {

// The layout of a disk that carries no usable geometry: 40 tracks a side.
constexpr std::uint64_t kDefaultTracksPerSide = 40;
constexpr unsigned kSingleSidedTotal = 360;
constexpr unsigned kSingleSided = 1;
constexpr unsigned kDoubleSided = 2;

}  // namespace

std::optional<BlockRun> second_side_blocks(unsigned total_sectors, unsigned sectors_per_track,
                                           DiskSides sides) {
  // Tested before the geometry, so that even a volume block giving 2 sides of 20 tracks with 9
  // sectors, also 360, causes no reordering.
  if (total_sectors == kSingleSidedTotal) return std::nullopt;
  bool known_sides = sides.sides == kSingleSided || sides.sides == kDoubleSided;
  // Widened before the first multiplication, so that odd geometry bytes cannot wrap round to a
  // matching total. A sound double-sided disk gives 2 * 40 * 9 = 720.
  std::uint64_t geometry_total =
      std::uint64_t{sides.sides} * sides.tracks_per_side * sectors_per_track;
  if (known_sides && geometry_total == total_sectors) {
    if (sides.sides == kSingleSided) return std::nullopt;
    return BlockRun{sides.tracks_per_side, sides.tracks_per_side};
  }
  return BlockRun{kDefaultTracksPerSide, kDefaultTracksPerSide};
}

SectorImageOrder::SectorImageOrder(std::uint64_t tracks, std::optional<BlockRun> run)
    : tracks_(tracks), run_(run), blocks_(tracks) {
  // An empty run is dropped here, so the code below and the lookups can rely on at least one
  // block.
  if (run_ && run_->count == 0) run_.reset();
  if (!run_) return;
  // The swap, played through on the blocks' sources instead of their bytes.
  const std::uint64_t first = run_->first, count = run_->count;
  run_source_.resize(count);
  for (std::uint64_t i = 0; i < count; ++i)
    run_source_[i] = first + i < tracks_ ? static_cast<std::int64_t>(first + i) : kAbsent;
  std::uint64_t end = tracks_;  // the file's length in blocks
  auto read = [&](std::uint64_t block) {
    // end moves as blocks are written, so the same block can be absent for one pair and read as
    // zeros for a later one.
    if (block >= end) return kAbsent;
    std::int64_t source = run_source_[block - first];
    return source == kAbsent ? kZeros : source;  // a stretch written by nothing
  };
  auto write = [&](std::uint64_t block, std::int64_t source) {
    run_source_[block - first] = source;
    end = std::max(end, block + 1);
  };
  // With 50 tracks and the run 40 to 79, the first pair finds block 79 absent: track 40 is copied
  // there and also stays in block 40. The file now ends at 80, so the next pair reads block 78 as
  // zeros: track 41 moves to 78 and block 41 becomes zeros. An odd count leaves its middle block
  // alone.
  for (std::uint64_t i = 0; i < count / 2; ++i) {
    std::uint64_t near = first + i, far = first + count - 1 - i;
    std::int64_t a = read(near), z = read(far);
    if (a != kAbsent) write(far, a);
    if (z != kAbsent) write(near, z);
  }
  blocks_ = end;
  for (std::uint64_t i = 0; i < count && first + i < end; ++i) {
    // Blocks below the final end that no write reached are zeros in the finished file; those
    // beyond it stay absent.
    if (run_source_[i] == kAbsent) run_source_[i] = kZeros;
    if (run_source_[i] == kZeros) zero_blocks_.push_back(first + i);
  }
}

bool SectorImageOrder::in_run(std::uint64_t block) const {
  // The lower bound is tested first, as the unsigned subtraction would wrap for a block before the
  // run.
  return run_ && block >= run_->first && block - run_->first < run_->count;
}

SectorImageOrder::Blocks SectorImageOrder::blocks_of_track(std::uint64_t track) const {
  Blocks blocks;
  if (track >= tracks_) return blocks;
  if (!in_run(track)) blocks.block[blocks.count++] = track;
  if (!run_) return blocks;
  // Inside the run a track is where the swap left it: at most its own place and its
  // partner's.
  const std::uint64_t first = run_->first, count = run_->count;
  auto holds = [&](std::uint64_t block) {
    return block < blocks_ && in_run(block) &&
           run_source_[block - first] == static_cast<std::int64_t>(track);
  };
  if (in_run(track)) {
    // Mirrors the track within the run: for the run 40 to 79, track 47 has its partner at 40 + (79
    // - 47) = 72. The partner is listed first, so a caller that takes one block gets the swapped
    // place.
    std::uint64_t partner = first + (first + count - 1 - track);
    if (holds(partner)) blocks.block[blocks.count++] = partner;
    // The middle track of an odd run is its own partner and must not be listed twice.
    if (partner != track && holds(track)) blocks.block[blocks.count++] = track;
  }
  return blocks;
}

std::optional<std::uint64_t> SectorImageOrder::track_of_block(std::uint64_t block) const {
  if (block >= blocks_) return std::nullopt;
  if (!in_run(block)) return block < tracks_ ? std::optional<std::uint64_t>(block) : std::nullopt;
  std::int64_t source = run_source_[block - run_->first];
  // Both markers, kZeros and kAbsent, are negative, so this one test covers them.
  if (source < 0) return std::nullopt;
  return static_cast<std::uint64_t>(source);
}

bool SectorImageOrder::on_second_side(std::uint64_t track) const { return in_run(track); }

}  // namespace ti
