// SPDX-License-Identifier: MIT
#include "flux/scp_image.h"

#include <cstring>

#include "base/run_time_error.h"
#include "flux/byte_order.h"

namespace ti {
namespace {

// Offsets of the header's fields.
namespace header {
constexpr std::size_t revolutions = 5;
constexpr std::size_t cell_width = 9;
constexpr std::size_t heads = 10;
constexpr std::size_t resolution = 11;
}  // namespace header
constexpr double kBaseTickNs = 25.0;
// A track block: "TRK", its number, then one entry per revolution.
constexpr std::size_t kTrackBlockHeader = 4;
constexpr std::size_t kRevolutionEntry = 12;
constexpr std::uint32_t kValueCarry = 65536;  // what a flux value of 0 adds to the next

[[noreturn]] void refuse(const char* cause) {
  raise_error(err::illegal_function_call, ErrorContext{.cause = cause});
}

}  // namespace

ScpImage::ScpImage(TrackSource& source) : source_(source) {
  size_ = source.size();
  std::array<unsigned char, kHeaderSize + kTrackEntries * 4> head{};
  const std::size_t got = source.read_at(0, reinterpret_cast<char*>(head.data()), head.size());
  if (got < kHeaderSize || std::memcmp(head.data(), "SCP", 3) != 0)
    refuse("the SCP image's header is cut short");
  revolutions_ = head[header::revolutions];
  if (revolutions_ == 0 || revolutions_ > kMaxRevolutions)
    refuse("the SCP image's count of revolutions is not 1 to 32");
  if (head[header::cell_width] != 0 && head[header::cell_width] != 16)
    refuse("the SCP image's flux values are not 16 bits wide");
  tick_ns_ = kBaseTickNs * (head[header::resolution] + 1);
  // Entries beyond what the file holds are absent.
  const std::size_t entries = (got - kHeaderSize) / 4;
  for (std::size_t i = 0; i < entries; ++i)
    offsets_[i] = little_endian_32(&head[kHeaderSize + 4 * i]);

  // One head: Greaseweazle numbers its tracks cylinder x 2 (+ 1 for side 1), older tools
  // one after the other, which puts tracks of both parities into the table.
  const unsigned heads_field = head[header::heads];
  one_head_ = heads_field == 1 || heads_field == 2;
  only_head_ = heads_field == 2 ? 1 : 0;
  bool even = false;
  bool odd = false;
  unsigned last = 0;
  for (unsigned i = 0; i < kTrackEntries; ++i) {
    if (offsets_[i] == 0) continue;
    (i % 2 ? odd : even) = true;
    last = i;
  }
  one_after_the_other_ = one_head_ && even && odd;
  heads_ = one_head_ ? only_head_ + 1 : 2;
  cylinders_ = one_after_the_other_ ? last + 1 : last / 2 + 1;
  bytes_.reserve(std::size_t{1} << 16);
}

std::uint32_t ScpImage::entry(unsigned cylinder, unsigned head) const {
  unsigned index = 0;
  if (one_after_the_other_) {
    if (head != only_head_) return 0;
    index = cylinder;
  } else {
    if (one_head_ && head != only_head_) return 0;
    index = cylinder * 2 + head;
  }
  return index < kTrackEntries && head < 2 ? offsets_[index] : 0;
}

bool ScpImage::has_track(unsigned cylinder, unsigned head) const {
  return entry(cylinder, head) != 0;
}

void ScpImage::read_track(unsigned cylinder, unsigned head, FluxTrack& track) {
  track.clear();
  track.tick_ns = tick_ns_;
  const std::uint64_t block = entry(cylinder, head);
  if (block == 0) return;
  std::array<unsigned char, kTrackBlockHeader + kMaxRevolutions * kRevolutionEntry> table{};
  const std::size_t table_size = kTrackBlockHeader + revolutions_ * kRevolutionEntry;
  if (source_.read_at(block, reinterpret_cast<char*>(table.data()), table_size) != table_size ||
      std::memcmp(table.data(), "TRK", 3) != 0)
    return;
  double turn_ticks = 0;
  std::uint32_t carry = 0;  // zeros at a revolution's end carry into the next one's start
  for (unsigned r = 0; r < revolutions_; ++r) {
    const unsigned char* e = &table[kTrackBlockHeader + r * kRevolutionEntry];
    const std::uint32_t duration = little_endian_32(e);
    const std::uint64_t count = little_endian_32(e + 4);
    const std::uint64_t at = block + little_endian_32(e + 8);
    // A revolution the image does not hold whole ends the track where it starts.
    if (count > kMaxTransitions - track.intervals.size() || at + 2 * count > size_) break;
    bytes_.resize(2 * count);
    if (source_.read_at(at, reinterpret_cast<char*>(bytes_.data()), bytes_.size()) !=
        bytes_.size())
      break;
    const std::size_t first = track.intervals.size();
    track.intervals.resize(first + count);
    std::uint32_t* out = track.intervals.data() + first;
    std::size_t n = 0;
    std::uint64_t sum = 0;
    for (const unsigned char* p = bytes_.data(); p != bytes_.data() + bytes_.size(); p += 2) {
      const std::uint32_t value = big_endian_16(p);
      if (value == 0) {
        // A stretch without flux; held short of overflowing.
        if (carry < (std::uint32_t{1} << 31)) carry += kValueCarry;
        continue;
      }
      out[n++] = value + carry;
      sum += value + carry;
      carry = 0;
    }
    track.intervals.resize(first + n);
    track.turn_ends.push_back(track.intervals.size());
    track.total_ticks += sum;
    turn_ticks += duration;
  }
  if (!track.turn_ends.empty()) track.turn_ticks = turn_ticks / track.turn_ends.size();
}

}  // namespace ti
