// SPDX-License-Identifier: MIT
#include "unspool/image_source.h"

#include <algorithm>

#include "base/run_time_error.h"
#include "batch/diagnostics.h"
#include "disk/sector_layout.h"
#include "files/files.h"
#include "files/whole_image.h"
#include "formats/image_format.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace ti {

void ImageSource::read_whole_image() {
  whole_.reset();
  offset_ = 0;
  const std::uint64_t size = files_.size_at_open(kImageChannel);
  if (size == 0 || size > kWholeImageBytes) return;
  char* memory = whole_image_memory(WholeImage::read);
  whole_ = BytesView(memory, files_.read_at(kImageChannel, 0, memory, static_cast<std::size_t>(size)));
}

BytesView ImageSource::take(std::size_t n) {
  const std::uint64_t at = std::min<std::uint64_t>(offset_, whole_->size());
  BytesView out = whole_->substr(static_cast<std::size_t>(at), n);
  offset_ = at + out.size();
  return out;
}

bool ImageSource::take_track_image(Session& session, BytesView image_name, bool say_damage) {
  ImageKind kind = ImageKind::sector_image;
  const bool known = whole_ ? recognise_image_start(*whole_, kind)
                            : recognise_image(files_, kImageChannel, kind);
  bool track_image = known && kind == ImageKind::track_image;
  if (!track_image) {
    // A track image of a format with a header, known by its signature.
    if (whole_) {
      track_image = track_format_of(whole_->substr(0, kFormatLook)) != TrackFormat::pc99;
    } else {
      files_.set_position(kImageChannel, 1);
      track_image = track_format_of(files_.read(kImageChannel, kFormatLook)) != TrackFormat::pc99;
    }
  }
  if (!track_image) return false;
  // An image read whole already is not read again: the track reader takes it from memory.
  const std::optional<BytesView> whole = whole_;
  whole_.reset();
  track_.emplace();
  if (track_->open(session, image_name, whole, say_damage)) {
    offset_ = 0;
    return true;
  }
  track_.reset();
  whole_ = whole;
  return false;
}

void ImageSource::set_position(std::int64_t position) {
  if (!track_ && !whole_) return files_.set_position(kImageChannel, position);
  if (position <= 0) raise_error(err::bad_record_number);
  offset_ = static_cast<std::uint64_t>(position - 1);
}

Bytes ImageSource::read(std::size_t n) {
  if (whole_) return Bytes(take(n));
  if (!track_) return files_.read(kImageChannel, n);
  Bytes out(n, '\0');
  out.resize(read_into(out.data(), n));
  return out;
}

std::size_t ImageSource::read_into(char* dst, std::size_t n) {
  if (whole_) {
    BytesView got = take(n);
    std::memcpy(dst, got.data(), got.size());
    return got.size();
  }
  if (!track_) return files_.read_into(kImageChannel, dst, n);
  std::size_t got = track_->read_at(offset_, dst, n);
  offset_ += got;
  return got;
}

std::size_t ImageSource::read_sector(std::uint32_t n, char* out) {
  if (track_) return track_->read_sector(n, out);
  set_position(sector_position(n));
  return read_into(out, kSectorSize);
}

std::uint64_t ImageSource::size() {
  if (whole_) return whole_->size();
  return track_ ? track_->size() : files_.size(kImageChannel);
}

void ImageSource::close() {
  track_.reset();
  whole_.reset();
  files_.close(kImageChannel);
}

namespace {
namespace step {
constexpr std::uint16_t open_image = 1;
constexpr std::uint16_t read_volume_block = 2;
constexpr std::uint16_t check_volume = 3;
}  // namespace step
constexpr BytesView kNotAnImage = " is not a V9T9 disk.";
}  // namespace

void say_not_an_image(Session& session, BytesView shown) {
  session.console.print_text(shown);
  session.console.print_line(kNotAnImage);
}

bool open_disk_image(Session& session, Steps& steps, const ImageName& image, ImageSource& source,
                     Bytes& volume, bool say_damage) {
  const Bytes shown = image.base + image.extension;
  steps.run(step::open_image, Line::before_output,
            [&] { session.files.open(kImageChannel, image.path, OpenMode::image); });
  volume = steps.run(step::read_volume_block, Line::before_output, [&] {
    session.files.set_position(kImageChannel, sector_position(0));
    return session.files.read(kImageChannel, kSectorSize);
  });
  return steps.run(step::check_volume, Line::before_output, [&] {
    if (volume_check(BytesView(volume).substr(std::min<std::size_t>(volume.size(), vib::volume_mark),
                                              vib::volume_mark_size)))
      return true;
    // A track image: its volume information block is sector 0 of the disk it holds.
    if (source.take_track_image(session, shown, say_damage)) {
      source.set_position(sector_position(0));
      volume = source.read(kSectorSize);
      return true;
    }
    say_not_an_image(session, shown);
    return false;
  });
}

}  // namespace ti
