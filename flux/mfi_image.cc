// SPDX-License-Identifier: MIT
#include "flux/mfi_image.h"

#include <zlib.h>

#include <array>
#include <cstring>

#include "base/run_time_error.h"
#include "flux/byte_order.h"

namespace ti {
namespace {

constexpr char kMagic[] = "MAMEFLOPPYIMAGE";  // with its NUL: 16 bytes
constexpr std::uint32_t kCylinderMask = 0x3FFFFFFF;
constexpr unsigned kResolutionShift = 30;
constexpr unsigned kMaxHeads = 2;
constexpr std::uint32_t kTimeMask = 0x0FFFFFFF;
constexpr unsigned kKindShift = 28;
// The kinds of a value: a transition; the start of a stretch without flux or of a
// damaged one; the end of such a stretch.
constexpr std::uint32_t kFlux = 0;
constexpr std::uint32_t kZoneEnd = 3;

[[noreturn]] void refuse(const char* cause) {
  raise_error(err::illegal_function_call, ErrorContext{.cause = cause});
}

}  // namespace

MfiImage::MfiImage(TrackSource& source) : source_(source) {
  size_ = source.size();
  std::array<unsigned char, kHeaderSize> head{};
  if (source.read_at(0, reinterpret_cast<char*>(head.data()), head.size()) != head.size() ||
      std::memcmp(head.data(), kMagic, sizeof kMagic) != 0)
    refuse("the MFI image's header is cut short");
  const std::uint32_t cylinders = little_endian_32(&head[16]);
  resolution_ = cylinders >> kResolutionShift;
  cylinders_ = cylinders & kCylinderMask;
  heads_ = little_endian_32(&head[20]);
  if (resolution_ > 2 || cylinders_ == 0 || cylinders_ > kMaxCylinders || heads_ == 0 ||
      heads_ > kMaxHeads)
    refuse("the MFI image's count of cylinders or heads is out of range");
  const std::size_t count = (std::size_t{cylinders_} << resolution_) * heads_;
  std::vector<unsigned char> table(count * kEntrySize);
  if (source.read_at(kHeaderSize, reinterpret_cast<char*>(table.data()), table.size()) !=
      table.size())
    refuse("the MFI image's track table is cut short");
  entries_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* e = &table[i * kEntrySize];
    entries_[i] = Entry{little_endian_32(e), little_endian_32(e + 4), little_endian_32(e + 8)};
  }
}

const MfiImage::Entry* MfiImage::entry(unsigned cylinder, unsigned head) const {
  if (cylinder >= cylinders_ || head >= heads_) return nullptr;
  const Entry& e = entries_[(std::size_t{cylinder} << resolution_) * heads_ + head];
  return e.compressed == 0 || e.size == 0 ? nullptr : &e;
}

bool MfiImage::has_track(unsigned cylinder, unsigned head) const {
  return entry(cylinder, head) != nullptr;
}

// Inflates a track's values into values_; false when the image does not hold them whole
// or they are not what their entry says.
bool MfiImage::inflate_track(const Entry& e) {
  // zlib never makes data much larger than it was: compressed data beyond that bound is
  // not a track's, and reading it would make the buffer grow with what the image claims.
  const std::size_t most_compressed = std::size_t{e.size} + e.size / 1000 + 1024;
  if (e.size % 4 != 0 || e.size / 4 > kMaxTransitions || e.compressed > most_compressed ||
      e.compressed > size_ || e.offset > size_ - e.compressed)
    return false;
  compressed_.resize(e.compressed);
  if (source_.read_at(e.offset, reinterpret_cast<char*>(compressed_.data()), e.compressed) !=
      e.compressed)
    return false;
  values_.resize(e.size);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = compressed_.data();
  stream.avail_in = static_cast<uInt>(compressed_.size());
  stream.next_out = values_.data();
  stream.avail_out = static_cast<uInt>(values_.size());
  const int result = inflate(&stream, Z_FINISH);
  const bool whole = result == Z_STREAM_END && stream.avail_out == 0;
  inflateEnd(&stream);
  return whole;
}

void MfiImage::read_track(unsigned cylinder, unsigned head, FluxTrack& track) {
  track.clear();
  // Units of a turn: at 300 rpm a unit is a nanosecond.
  track.tick_ns = 1.0;
  const Entry* e = entry(cylinder, head);
  if (!e || !inflate_track(*e)) return;
  const std::size_t count = values_.size() / 4;
  track.intervals.resize(count);
  std::uint32_t* out = track.intervals.data();
  std::size_t n = 0;
  std::uint32_t pending = 0;  // the time since the last transition
  bool quiet = false;         // inside a stretch without flux or a damaged one
  std::uint64_t sum = 0;
  for (const unsigned char* p = values_.data(); p != values_.data() + values_.size(); p += 4) {
    const std::uint32_t value = little_endian_32(p);
    const std::uint32_t kind = value >> kKindShift;
    // 28 bits a value: the sum stays within 32 bits for any track that fits a turn, and
    // is held there for one that does not.
    pending = pending + (value & kTimeMask) < pending ? UINT32_MAX : pending + (value & kTimeMask);
    if (kind == kFlux) {
      if (quiet || pending == 0) continue;
      out[n++] = pending;
      sum += pending;
      pending = 0;
    } else {
      quiet = kind != kZoneEnd;
    }
  }
  track.intervals.resize(n);
  track.turn_ends.push_back(n);
  track.total_ticks = sum;
  track.turn_ticks = kTurnUnits;
}

}  // namespace ti
