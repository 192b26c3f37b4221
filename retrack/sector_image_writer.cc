// SPDX-License-Identifier: MIT
#include "retrack/sector_image_writer.h"

#include <algorithm>

namespace ti {
namespace {

// The memory kept back, used by one image after the other: given back after each image,
// it would return to the system and be taken again page by page for the next.
Bytes& held_storage() {
  static Bytes storage;
  return storage;
}

}  // namespace

SectorImageWriter::SectorImageWriter(Files& files, std::optional<BlockRun> run,
                                     std::uint64_t block_length, std::uint64_t full_size)
    : files_(files), run_(run), block_length_(block_length), held_(held_storage()) {
  held_.clear();
  if (!run_) return;
  held_from_ = run_->first * block_length_;
  // The pass may extend a file that ends inside the second side up to its last block.
  std::uint64_t end = std::max(full_size, (run_->first + run_->count) * block_length_);
  std::uint64_t held = end > held_from_ ? end - held_from_ : 0;
  holds_ = held <= kHeldLimit;
  if (holds_) held_.reserve(static_cast<std::size_t>(held));
}

SectorImageWriter::~SectorImageWriter() { held_.clear(); }

void SectorImageWriter::append(BytesView data) {
  if (holds_ && written_ + data.size() > held_from_) {
    std::size_t direct =
        written_ < held_from_ ? static_cast<std::size_t>(held_from_ - written_) : 0;
    if (direct > 0) files_.write(kOutputChannel, data.substr(0, direct));
    held_.append(data.substr(direct));
  } else {
    files_.write(kOutputChannel, data);
  }
  written_ += data.size();
}

void SectorImageWriter::write_held() {
  if (held_.empty()) return;
  files_.set_position(kOutputChannel, static_cast<std::int64_t>(held_from_ + 1));
  files_.write(kOutputChannel, held_);
}

void SectorImageWriter::complete() {
  if (!holds_) return;
  MemoryBlockFile memory(held_, held_from_);
  swap_blocks(memory, *run_, block_length_);
  placed_ = true;  // from here on what is held is in its final order
  write_held();
  held_.clear();
}

void SectorImageWriter::write_out_as_received() noexcept {
  if (!holds_ || placed_) return;
  try {
    write_held();
  } catch (...) {
    // The report is of the failure that stopped the conversion.
  }
  held_.clear();
}

}  // namespace ti
