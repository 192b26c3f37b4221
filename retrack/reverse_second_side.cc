#include "retrack/reverse_second_side.h"

#include "common/files.h"
#include "common/sector_layout.h"
#include "common/steps.h"

namespace ti {
namespace {

// Step numbers of the pass, the second half of a report's code location.
namespace step {
constexpr std::uint16_t open_image = 1;
constexpr std::uint16_t swap_blocks = 3;
constexpr std::uint16_t close_image = 4;
}  // namespace step

// The layout of a disk that carries no usable geometry: 40 tracks a side.
constexpr std::uint64_t kDefaultTracksPerSide = 40;

constexpr unsigned kSingleSided = 1;
constexpr unsigned kDoubleSided = 2;

const Bytes kSectorImageExtension = ".V9";

// The file position (1-based) of track block k.
std::int64_t block_position(std::uint64_t block, std::uint64_t block_length) {
  return static_cast<std::int64_t>(block * block_length + 1);
}

}  // namespace

std::optional<BlockRun> second_side_blocks(unsigned total_sectors, unsigned sectors_per_track,
                                           DiskSides sides) {
  bool known_sides = sides.sides == kSingleSided || sides.sides == kDoubleSided;
  std::uint64_t geometry_total =
      std::uint64_t{sides.sides} * sides.tracks_per_side * sectors_per_track;
  if (known_sides && geometry_total == total_sectors) {
    if (sides.sides == kSingleSided) return std::nullopt;
    return BlockRun{sides.tracks_per_side, sides.tracks_per_side};
  }
  return BlockRun{kDefaultTracksPerSide, kDefaultTracksPerSide};
}

void reverse_second_side(Session& session, const Bytes& base, unsigned total_sectors,
                         unsigned sectors_per_track, DiskSides sides) {
  Files& files = session.files;
  Steps steps(session.handler, procedure::reverse_second_side);
  std::optional<BlockRun> run = second_side_blocks(total_sectors, sectors_per_track, sides);
  if (!run) return;

  steps.run(step::open_image, Line::before_output, [&] {
    files.open(kOutputChannel, base + kSectorImageExtension, OpenMode::update);
  });
  const std::uint64_t block_length = std::uint64_t{sectors_per_track} * kSectorSize;
  steps.run(step::swap_blocks, Line::before_output, [&] {
    Bytes near_block;
    Bytes far_block;
    for (std::uint64_t i = 0; i < run->count / 2; ++i) {
      std::uint64_t near = run->first + i;
      std::uint64_t far = run->first + run->count - 1 - i;
      files.set_position(kOutputChannel, block_position(near, block_length));
      near_block = files.read(kOutputChannel, block_length);
      files.set_position(kOutputChannel, block_position(far, block_length));
      far_block = files.read(kOutputChannel, block_length);
      files.set_position(kOutputChannel, block_position(far, block_length));
      files.write(kOutputChannel, near_block);
      files.set_position(kOutputChannel, block_position(near, block_length));
      files.write(kOutputChannel, far_block);
    }
  });
  steps.run(step::close_image, Line::before_output, [&] { files.close(kOutputChannel); });
}

}  // namespace ti
