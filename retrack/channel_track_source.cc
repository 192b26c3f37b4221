// SPDX-License-Identifier: MIT
#include "retrack/channel_track_source.h"

#include <algorithm>
#include <cstring>

#include "files/whole_image.h"

namespace ti {

ChannelTrackSource::ChannelTrackSource(Files& files)
    : files_(files), size_(files.size_at_open(kImageChannel)) {
  // An empty one may still have bytes to read (a file that says it is empty).
  if (size_ > 0 && size_ <= kWholeImageBytes) memory_ = whole_image_memory(WholeImage::read);
}

std::size_t ChannelTrackSource::read_at(std::uint64_t offset, char* buffer, std::size_t n) {
  if (whole_) {
    if (offset >= whole_->size()) return 0;
    BytesView got = whole_->substr(static_cast<std::size_t>(offset), n);
    std::memcpy(buffer, got.data(), got.size());
    return got.size();
  }
  // What follows the bytes held, while it fits, goes into the memory first: so it need
  // not be read again when the image is taken whole.
  if (!memory_ || offset != held_ || offset + n > size_)
    return files_.read_at(kImageChannel, offset, buffer, n);
  const std::size_t got = files_.read_at(kImageChannel, offset, memory_ + held_, n);
  std::memcpy(buffer, memory_ + held_, got);
  held_ += got;
  return got;
}

void ChannelTrackSource::take_whole() {
  if (!memory_ || whole_) return;
  std::size_t have = held_;
  const auto size = static_cast<std::size_t>(size_);
  if (have < size) have += files_.read_at(kImageChannel, have, memory_ + have, size - have);
  whole_ = BytesView(memory_, have);
}

}  // namespace ti
