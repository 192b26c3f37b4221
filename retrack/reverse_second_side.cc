// SPDX-License-Identifier: MIT
#include "retrack/reverse_second_side.h"

#include "files/files.h"
#include "base/run_time_error.h"
#include "base/steps.h"

namespace ti {
namespace {

// Step numbers of the pass, the second half of a report's code location.
namespace step {
// Reverses a run of equal-sized blocks in place through a small read and write interface, so one
// swap loop serves both the open output file and bytes held in memory. For the file, three steps
// run in order: check that the output channel is open, swap through an adapter on that channel,
// close it.
constexpr std::uint16_t open_image = 1;  // taking the sector image held open on channel 2
constexpr std::uint16_t swap_blocks = 3;
constexpr std::uint16_t close_image = 4;
}  // namespace step

}  // namespace

void swap_blocks(BlockFile& file, BlockRun run, std::uint64_t block_length) {
  // With first 40 and count 40, i = 0 swaps blocks 40 and 79, and i = 19 swaps 59 and 60. The
  // middle block of an odd count stays in place, and a count of 0 or 1 does nothing.
  for (std::uint64_t i = 0; i < run.count / 2; ++i) {
    std::uint64_t near = (run.first + i) * block_length;
    std::uint64_t far = (run.first + run.count - 1 - i) * block_length;
    Bytes near_block = file.read(near, block_length);
    Bytes far_block = file.read(far, block_length);
    if (!near_block.empty()) file.write(far, near_block);
    if (!far_block.empty()) file.write(near, far_block);
  }
}

namespace {

// The sector image open on channel 2.
class ChannelBlockFile : public BlockFile {
 public:
  explicit ChannelBlockFile(Files& files) : files_(files) {}
  Bytes read(std::uint64_t offset, std::size_t n) override {
    files_.set_position(kOutputChannel, position(offset));
    return files_.read(kOutputChannel, n);
  }
  void write(std::uint64_t offset, BytesView data) override {
    files_.set_position(kOutputChannel, position(offset));
    files_.write(kOutputChannel, data);
  }

 private:
  // Channel positions count from 1, so offset 0 is position 1.
  static std::int64_t position(std::uint64_t offset) { return static_cast<std::int64_t>(offset + 1); }
  Files& files_;
};

}  // namespace

Bytes MemoryBlockFile::read(std::uint64_t offset, std::size_t n) {
  // Offsets are those of the whole sector image, while bytes_ starts at base_: with base_ 1000,
  // offset 1200 is index 200.
  std::uint64_t at = offset - base_;
  if (at >= bytes_.size()) return {};
  return bytes_.substr(static_cast<std::size_t>(at), n);
}

void MemoryBlockFile::write(std::uint64_t offset, BytesView data) {
  std::size_t at = static_cast<std::size_t>(offset - base_);
  // Grown first, since replace throws when its start lies past the end.
  if (bytes_.size() < at + data.size()) bytes_.resize(at + data.size(), '\0');
  bytes_.replace(at, data.size(), data);
}

void reverse_second_side(Session& session, BlockRun run, std::uint64_t block_length) {
  Files& files = session.files;
  Steps steps(session.handler, procedure::reverse_second_side);
  steps.run(step::open_image, Line::before_output, [&] {
    if (!files.is_open(kOutputChannel)) raise_error(err::path_file_access);
  });
  steps.run(step::swap_blocks, Line::before_output, [&] {
    ChannelBlockFile file(files);
    swap_blocks(file, run, block_length);
  });
  steps.run(step::close_image, Line::before_output, [&] { files.close(kOutputChannel); });
}

}  // namespace ti
