// SPDX-License-Identifier: MIT
#include "formats/hfe_track_source.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "disk/track_layout.h"

namespace ti {
namespace {

constexpr std::size_t kEntrySize = 4;

// The version 3 opcodes, as they stand in the file (the values read from the least
// significant bit).
constexpr unsigned char kNop = 0x0F;        // 0xF0
constexpr unsigned char kSetIndex = 0x8F;   // 0xF1
constexpr unsigned char kSetBitRate = 0x4F; // 0xF2
constexpr unsigned char kSkipBits = 0xCF;   // 0xF3
constexpr unsigned char kRandom = 0x2F;     // 0xF4

constexpr std::array<unsigned char, 256> make_reversed() {
  std::array<unsigned char, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned r = 0;
    for (int b = 0; b < 8; ++b) r |= ((v >> b) & 1u) << (7 - b);
    table[v] = static_cast<unsigned char>(r);
  }
  return table;
}
constexpr std::array<unsigned char, 256> kReversed = make_reversed();

// Four FM cells from eight HFE bits (the first in the top bit): a cell holds a flux
// change when either of its two halves does, whichever half the stream's phase puts
// it in.
constexpr std::array<unsigned char, 256> make_halved() {
  std::array<unsigned char, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned r = 0;
    for (int pair = 0; pair < 4; ++pair) r = (r << 1) | (((v >> (6 - 2 * pair)) & 3u) ? 1u : 0u);
    table[v] = static_cast<unsigned char>(r);
  }
  return table;
}
constexpr std::array<unsigned char, 256> kHalved = make_halved();

unsigned word(const unsigned char* p) { return p[0] | (p[1] << 8); }

}  // namespace

bool HfeTrackSource::open(TrackSource& file, Bytes& refusal) {
  file_ = &file;
  decoded_.reset();
  std::array<char, kHfeBlock> block{};
  std::size_t got = file.read_at(0, block.data(), block.size());
  std::optional<HfeHeader> header = read_hfe_header(BytesView(block.data(), got), refusal);
  if (!header) return false;
  header_ = *header;
  encoding_ = header_.encoding;
  track_length_ = encoding_ == Encoding::fm ? kFmTrackLength : kMfmTrackLength;

  std::vector<unsigned char> list(std::size_t{header_.tracks} * kEntrySize);
  std::size_t have = list.empty() ? 0 : file.read_at(header_.track_list, reinterpret_cast<char*>(list.data()), list.size());
  entries_.assign(header_.tracks, Entry{});
  for (unsigned t = 0; t < header_.tracks && (t + 1) * kEntrySize <= have; ++t) {
    entries_[t].offset = std::uint64_t{word(&list[t * kEntrySize])} * kHfeBlock;
    entries_[t].length = word(&list[t * kEntrySize + 2]);
  }

  // The recording of the first track, where the header's finds nothing.
  if (header_.tracks > 0) {
    decode(0);
    if (decoder_.fields().empty()) {
      const Encoding other = encoding_ == Encoding::fm ? Encoding::mfm : Encoding::fm;
      const std::size_t other_length = other == Encoding::fm ? kFmTrackLength : kMfmTrackLength;
      const Encoding kept = encoding_;
      encoding_ = other;
      track_length_ = other_length;
      decoded_.reset();
      decode(0);
      if (decoder_.fields().empty()) {
        encoding_ = kept;
        track_length_ = kept == Encoding::fm ? kFmTrackLength : kMfmTrackLength;
        decoded_.reset();
      }
    }
  }
  return true;
}

std::uint64_t HfeTrackSource::size() {
  return std::uint64_t{header_.tracks} * header_.sides * track_length_;
}

void HfeTrackSource::read_side(unsigned cylinder, unsigned side) {
  bits_.clear();
  cells_.clear();
  if (cylinder >= entries_.size()) return;
  const Entry& entry = entries_[cylinder];
  const std::size_t side_length = entry.length / 2;
  if (side_length == 0) return;
  const std::size_t blocks = (side_length + kHfeHalfBlock - 1) / kHfeHalfBlock;
  raw_.resize(blocks * kHfeBlock);
  const std::size_t got = file_->read_at(entry.offset, reinterpret_cast<char*>(raw_.data()), raw_.size());

  // The side's bytes in order, the opcodes of version 3 applied.
  const bool v3 = header_.version == 3;
  std::uint32_t random = 0x9E3779B9u ^ (cylinder * 2 + side);
  bits_.reserve(side_length * 8);
  enum class Next { cells, bit_rate, skip_count, skipped_byte };
  Next next = Next::cells;
  unsigned skip = 0;  // cells the byte after a skip count loses
  for (std::size_t i = 0; i < side_length; ++i) {
    const std::size_t at = (i / kHfeHalfBlock) * kHfeBlock + side * kHfeHalfBlock + i % kHfeHalfBlock;
    if (at >= got) break;
    const unsigned char byte = raw_[at];
    if (!v3) {
      bits_.push_bits(kReversed[byte], 8);
      continue;
    }
    switch (next) {
      case Next::bit_rate:
        next = Next::cells;
        continue;
      case Next::skip_count:
        skip = std::min(8u, static_cast<unsigned>(kReversed[byte]));
        next = Next::skipped_byte;
        continue;
      case Next::skipped_byte:
        // The cells of the byte from the count on (the first one is the top bit).
        bits_.push_bits(kReversed[byte] & ((1u << (8 - skip)) - 1u), 8 - skip);
        next = Next::cells;
        continue;
      case Next::cells: break;
    }
    switch (byte) {
      case kNop:
      case kSetIndex: break;
      case kSetBitRate: next = Next::bit_rate; break;
      case kSkipBits: next = Next::skip_count; break;
      case kRandom:
        // xorshift: the same cells on every reading.
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        bits_.push_bits(random & 0xFFu, 8);
        break;
      default: bits_.push_bits(kReversed[byte], 8);
    }
  }

  if (encoding_ == Encoding::mfm || header_.bit_rate < (hfe::ti_bit_rate * 3) / 4) {
    std::swap(cells_, bits_);
    return;
  }
  cells_.reserve(bits_.size() / 2);
  for (std::size_t i = 0; i < bits_.size(); i += 8) {
    const unsigned count = static_cast<unsigned>(std::min<std::size_t>(8, bits_.size() - i));
    const auto v = static_cast<unsigned char>(bits_.window(i) >> 56);
    cells_.push_bits(kHalved[v], count / 2);
  }
}

const CellStream& HfeTrackSource::cells_of(unsigned cylinder, unsigned side) {
  decoded_.reset();
  read_side(cylinder, side);
  return cells_;
}

void HfeTrackSource::decode(std::uint64_t track) {
  if (decoded_ == track) return;
  const unsigned cylinders = header_.tracks;
  read_side(static_cast<unsigned>(track % cylinders), static_cast<unsigned>(track / cylinders));
  track_.resize(track_length_);
  decoder_.decode(cells_, encoding_, track_.data(), track_length_);
  decoded_ = track;
}

std::size_t HfeTrackSource::read_at(std::uint64_t offset, char* buffer, std::size_t n) {
  const std::uint64_t end = size();
  std::size_t done = 0;
  while (done < n && offset < end) {
    const std::uint64_t track = offset / track_length_;
    const std::size_t in_track = static_cast<std::size_t>(offset % track_length_);
    const std::size_t count = std::min(n - done, track_length_ - in_track);
    decode(track);
    std::memcpy(buffer + done, track_.data() + in_track, count);
    done += count;
    offset += count;
  }
  return done;
}

}  // namespace ti
