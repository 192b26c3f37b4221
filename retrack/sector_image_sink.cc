// SPDX-License-Identifier: MIT
#include "retrack/sector_image_sink.h"

#include <cstring>

#include "files/whole_image.h"

namespace ti {

// Takes the sectors of a track as slices and places them by block number, on one of two routes
// fixed here by the image size. A small image is copied into memory and goes out in finish; a
// larger one gathers the slices of neighbouring blocks until a block that does not join, a put or
// a flush sends them. finish must come last, or an image in memory is never written.
SectorImageSink::SectorImageSink(Files& files, std::uint64_t block_length, std::uint64_t blocks)
    : files_(files),
      block_length_(block_length),
      image_bytes_(block_length * blocks),
      in_memory_(image_bytes_ <= kWholeImageBytes) {
  if (in_memory_) image_ = whole_image_memory(WholeImage::written);
}

void SectorImageSink::write(std::uint64_t block, const std::vector<HostSlice>& sectors) {
  if (!in_memory_) {
    files_.write_gather(kOutputChannel, block * block_length_, sectors.data(), sectors.size());
    return;
  }
  char* at = image_ + block * block_length_;
  for (const HostSlice& sector : sectors) {
    std::memcpy(at, sector.data, sector.size);
    at += sector.size;
  }
}

void SectorImageSink::add(std::uint64_t block, const std::vector<HostSlice>& sectors) {
  if (in_memory_) return write(block, sectors);
  // The first side's tracks lie in ascending blocks, the second side's (written in
  // reverse) in descending ones: either joins what waits.
  if (!slices_.empty() && block == first_ + count_) {
    slices_.insert(slices_.end(), sectors.begin(), sectors.end());
  } else if (!slices_.empty() && block + 1 == first_) {
    // With block 79 waiting, block 78 goes in front and first_ drops to 78, so the slices stay in
    // file order for one write.
    slices_.insert(slices_.begin(), sectors.begin(), sectors.end());
    first_ = block;
  } else {
    flush();
    slices_.assign(sectors.begin(), sectors.end());
    first_ = block;
  }
  // After the flush above count_ is 0, so a new run starts at 1.
  ++count_;
}

void SectorImageSink::put(std::uint64_t block, const std::vector<HostSlice>& sectors) {
  flush();
  write(block, sectors);
}

void SectorImageSink::flush() {
  if (!slices_.empty())
    files_.write_gather(kOutputChannel, first_ * block_length_, slices_.data(), slices_.size());
  slices_.clear();
  count_ = 0;
}

void SectorImageSink::finish() {
  flush();
  if (!in_memory_ || image_bytes_ == 0) return;
  const HostSlice whole{image_, static_cast<std::size_t>(image_bytes_)};
  files_.write_gather(kOutputChannel, 0, &whole, 1);
}

}  // namespace ti
