// SPDX-License-Identifier: MIT
#include "unspool/image_source.h"

#include "base/run_time_error.h"
#include "batch/diagnostics.h"
#include "files/files.h"
#include "formats/image_format.h"

namespace ti {

bool ImageSource::take_track_image(Session& session, BytesView image_name) {
  ImageKind kind = ImageKind::sector_image;
  bool track_image = recognise_image(files_, kImageChannel, kind) && kind == ImageKind::track_image;
  if (!track_image) {
    // A track image of a format with a header, known by its signature.
    files_.set_position(kImageChannel, 1);
    track_image = track_format_of(files_.read(kImageChannel, kFormatLook)) != TrackFormat::pc99;
  }
  if (!track_image) return false;
  track_.emplace();
  if (track_->open(session, image_name)) {
    offset_ = 0;
    return true;
  }
  track_.reset();
  return false;
}

void ImageSource::set_position(std::int64_t position) {
  if (!track_) return files_.set_position(kImageChannel, position);
  if (position <= 0) raise_error(err::bad_record_number);
  offset_ = static_cast<std::uint64_t>(position - 1);
}

Bytes ImageSource::read(std::size_t n) {
  if (!track_) return files_.read(kImageChannel, n);
  Bytes out(n, '\0');
  out.resize(read_into(out.data(), n));
  return out;
}

std::size_t ImageSource::read_into(char* dst, std::size_t n) {
  if (!track_) return files_.read_into(kImageChannel, dst, n);
  std::size_t got = track_->read_at(offset_, dst, n);
  offset_ += got;
  return got;
}

std::uint64_t ImageSource::size() {
  return track_ ? track_->size() : files_.size(kImageChannel);
}

void ImageSource::close() {
  track_.reset();
  files_.close(kImageChannel);
}

}  // namespace ti
