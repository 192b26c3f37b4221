// SPDX-License-Identifier: MIT
#include "formats/hfe_track_source.h"

#include <algorithm>
#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "cells/wide_bits.h"
#include "disk/track_layout.h"
#include "formats/hfe_header.h"

namespace ti {
namespace {

constexpr std::size_t kEntrySize = 4;
// The file is read this much at a time: several cylinders in one call.
constexpr std::size_t kReadAhead = 128 * 1024;

// The version 3 opcodes, as they stand in the file (the values read from the least
// significant bit).
constexpr unsigned char kNop = 0x0F;        // 0xF0
constexpr unsigned char kSetIndex = 0x8F;   // 0xF1
constexpr unsigned char kSetBitRate = 0x4F; // 0xF2
constexpr unsigned char kSkipBits = 0xCF;   // 0xF3
constexpr unsigned char kRandom = 0x2F;     // 0xF4

constexpr const std::array<unsigned char, 256>& kReversed = hfe::reversed_bits;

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

// The four FM cells of one byte of the file, its bits reversed and halved at once.
constexpr std::array<unsigned char, 256> make_halved_byte() {
  std::array<unsigned char, 256> table{};
  for (unsigned v = 0; v < 256; ++v) table[v] = kHalved[kReversed[v]];
  return table;
}
constexpr std::array<unsigned char, 256> kHalvedByte = make_halved_byte();

// Eight bytes with the bits of each reversed, as 64-bit arithmetic on each byte alone.
void reverse_eight(const unsigned char* in, unsigned char* out) {
  std::uint64_t v;
  std::memcpy(&v, in, sizeof v);
  v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
  v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
  v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
  std::memcpy(out, &v, sizeof v);
}

// Eight bytes of FM halved into four bytes of cells: in each byte a cell from each pair
// of bits (the first pair the least significant), the cells gathered into its low four
// bits and reversed, the first cell on top; two bytes make one.
void halve_eight(const unsigned char* in, unsigned char* out) {
  std::uint64_t c;
  std::memcpy(&c, in, sizeof c);
  c = (c | (c >> 1)) & 0x5555555555555555ull;
  c = (c | (c >> 1)) & 0x3333333333333333ull;
  c = (c | (c >> 2)) & 0x0F0F0F0F0F0F0F0Full;
  c = ((c & 0x0101010101010101ull) << 3) | ((c & 0x0202020202020202ull) << 1) |
      ((c >> 1) & 0x0202020202020202ull) | ((c >> 3) & 0x0101010101010101ull);
  unsigned char lanes[8];
  std::memcpy(lanes, &c, sizeof lanes);
  for (int k = 0; k < 4; ++k)
    out[k] = static_cast<unsigned char>((lanes[2 * k] << 4) | lanes[2 * k + 1]);
}

#ifdef __SSE2__
// Sixteen bytes at once: the bits of each reversed (MFM); sixteen bytes of FM halved into
// eight of cells, as halve_eight does.
__m128i swap_bits(__m128i v, int shift, char mask) {
  const __m128i m = _mm_set1_epi8(mask);
  return _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, shift), m),
                      _mm_slli_epi16(_mm_and_si128(v, m), shift));
}

void reverse_sixteen(const unsigned char* in, unsigned char* out) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  v = swap_bits(swap_bits(swap_bits(v, 1, 0x55), 2, 0x33), 4, 0x0F);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}

void halve_sixteen(const unsigned char* in, unsigned char* out) {
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  c = _mm_and_si128(_mm_or_si128(c, _mm_srli_epi16(c, 1)), _mm_set1_epi8(0x55));
  c = _mm_and_si128(_mm_or_si128(c, _mm_srli_epi16(c, 1)), _mm_set1_epi8(0x33));
  c = _mm_and_si128(_mm_or_si128(c, _mm_srli_epi16(c, 2)), _mm_set1_epi8(0x0F));
  const __m128i one = _mm_set1_epi8(0x01), two = _mm_set1_epi8(0x02);
  c = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(c, one), 3), _mm_slli_epi16(_mm_and_si128(c, two), 1)),
                   _mm_or_si128(_mm_and_si128(_mm_srli_epi16(c, 1), two), _mm_and_si128(_mm_srli_epi16(c, 3), one)));
  // Each 16-bit lane holds the first byte's cells low, the second's high.
  c = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(c, 4), _mm_srli_epi16(c, 8)), _mm_set1_epi16(0x00FF));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(c, c));
}
#endif

unsigned word(const unsigned char* p) { return p[0] | (p[1] << 8); }

}  // namespace

bool HfeTrackSource::open(TrackSource& file, Bytes& refusal) {
  file_ = &file;
  decoded_.reset();
  raw_got_ = 0;
  std::array<char, kHfeBlock> block{};
  std::size_t got = file.read_at(0, block.data(), block.size());
  std::optional<HfeHeader> header = read_hfe_header(BytesView(block.data(), got), refusal);
  if (!header) return false;
  header_ = *header;

  std::vector<unsigned char> list(std::size_t{header_.tracks} * kEntrySize);
  const std::size_t have =
      list.empty() ? 0 : file.read_at(header_.track_list, reinterpret_cast<char*>(list.data()), list.size());
  entries_.assign(header_.tracks, Entry{});
  for (unsigned t = 0; t < header_.tracks && (t + 1) * kEntrySize <= have; ++t) {
    entries_[t].offset = std::uint64_t{word(&list[t * kEntrySize])} * kHfeBlock;
    entries_[t].length = word(&list[t * kEntrySize + 2]);
  }

  // The recording of the first track, where the header's finds no good field in it.
  auto good_fields = [&] {
    decode(0);
    return std::count_if(decoder_.fields().begin(), decoder_.fields().end(),
                         [](const DecodedField& field) { return field.good; });
  };
  use_encoding(header_.encoding);
  if (header_.tracks > 0 && good_fields() == 0) {
    use_encoding(header_.encoding == Encoding::fm ? Encoding::mfm : Encoding::fm);
    if (good_fields() == 0) use_encoding(header_.encoding);
  }
  return true;
}

void HfeTrackSource::use_encoding(Encoding encoding) {
  encoding_ = encoding;
  track_length_ = encoding == Encoding::fm ? kFmTrackLength : kMfmTrackLength;
  decoded_.reset();
  const unsigned kept = header_.sides == 2 ? std::min<unsigned>(header_.tracks, kKeptCylinders) : 0;
  kept_.resize(std::size_t{kept} * track_length_);
  kept_ready_.assign(kept, false);
  kept_fields_.resize(kept);
  fields_kept_.reset();
  for (std::vector<std::uint32_t>& track : checks_) track.clear();
  checks_.resize(std::size_t{header_.tracks} * header_.sides);
  asked_track_ = asked_begin_ = 0;
  asked_field_ = 0;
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
  // Both sides of a cylinder, and the cylinders after it, come from one read.
  const std::uint64_t span = blocks * kHfeBlock;
  const bool held = raw_got_ > 0 && entry.offset >= raw_begin_ &&
                    (entry.offset + span <= raw_begin_ + raw_got_ || raw_got_ < raw_.size());
  if (!held) {
    raw_.resize(std::max<std::size_t>(span, kReadAhead));
    raw_begin_ = entry.offset;
    raw_got_ = file_->read_at(entry.offset, reinterpret_cast<char*>(raw_.data()), raw_.size());
  }
  const unsigned char* cylinder_bytes = raw_.data() + (entry.offset - raw_begin_);
  const std::size_t got = static_cast<std::size_t>(
      std::min<std::uint64_t>(span, raw_begin_ + raw_got_ > entry.offset ? raw_begin_ + raw_got_ - entry.offset : 0));

  // The side's bytes, 256 from each block, as far as the file holds them.
  std::size_t have = 0;
  for (std::size_t i = 0; i < side_length; i += kHfeHalfBlock) {
    const std::size_t at = (i / kHfeHalfBlock) * kHfeBlock + side * kHfeHalfBlock;
    if (at >= got) break;
    have = i + std::min({kHfeHalfBlock, side_length - i, got - at});
  }
  auto byte_at = [&](std::size_t i) {
    return cylinder_bytes[(i / kHfeHalfBlock) * kHfeBlock + side * kHfeHalfBlock + i % kHfeHalfBlock];
  };
  const bool halved = encoding_ == Encoding::fm && header_.bit_rate >= (hfe::ti_bit_rate * 3) / 4;
  bool opcodes = false;
  if (header_.version == 3)
    for (std::size_t i = 0; i < have && !opcodes; ++i) opcodes = (byte_at(i) & 0x0F) == 0x0F;
  if (!opcodes) {
    // The cells straight from the bytes, eight bytes at a time: each byte's bits
    // reversed (MFM), or each byte's pairs of bits halved into four cells (FM), two
    // bytes making one byte of cells.
    const std::size_t n = halved ? have / 2 : have;
    unsigned char* out = cells_.assign_bytes(n);
    for (std::size_t at = 0; at < have; at += kHfeHalfBlock) {
      const unsigned char* in = cylinder_bytes + (at / kHfeHalfBlock) * kHfeBlock + side * kHfeHalfBlock;
      const std::size_t count = std::min(kHfeHalfBlock, have - at);
      std::size_t i = 0;
      if (!halved) {
        i = reverse_bits_wide(in, out + at, count);
#ifdef __SSE2__
        for (; i + 16 <= count; i += 16) reverse_sixteen(in + i, out + at + i);
#endif
        for (; i + 8 <= count; i += 8) reverse_eight(in + i, out + at + i);
        for (; i < count; ++i) out[at + i] = kReversed[in[i]];
      } else {
        unsigned char* o = out + at / 2;
#ifdef __SSE2__
        for (; i + 16 <= count; i += 16) halve_sixteen(in + i, o + i / 2);
#endif
        for (; i + 8 <= count; i += 8) halve_eight(in + i, o + i / 2);
        for (; i + 1 < count; i += 2)
          o[i / 2] = static_cast<unsigned char>((kHalvedByte[in[i]] << 4) | kHalvedByte[in[i + 1]]);
      }
    }
    return;
  }

  side_.clear();
  for (std::size_t i = 0; i < have; ++i) side_.push_back(byte_at(i));
  // Version 3 with opcodes among the bytes: cell by cell.
  std::uint32_t random = 0x9E3779B9u ^ (cylinder * 2 + side);
  bits_.reserve(side_length * 8);
  enum class Next { cells, bit_rate, skip_count, skipped_byte };
  Next next = Next::cells;
  unsigned skip = 0;  // cells the byte after a skip count loses
  for (const unsigned char byte : side_) {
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

  if (!halved) {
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

void HfeTrackSource::decode(std::uint64_t track, char* into) {
  const auto cylinder = static_cast<unsigned>(track % header_.tracks);
  const auto side = static_cast<unsigned>(track / header_.tracks);
  const bool keeps = cylinder < kept_ready_.size();
  char* kept = keeps ? kept_.data() + std::size_t{cylinder} * track_length_ : nullptr;
  if (side == 1 && keeps && kept_ready_[cylinder]) {
    std::memcpy(into, kept, track_length_);
    fields_kept_ = cylinder;
    note_checks(track);
    return;
  }
  if (side == 0 && keeps && !kept_ready_[cylinder]) {
    // Side 1 from the bytes just read for side 0 (the file holds them side by side).
    read_side(cylinder, 1);
    decoder_.decode(cells_, encoding_, kept, track_length_);
    kept_fields_[cylinder] = decoder_.fields();
    kept_ready_[cylinder] = true;
  }
  read_side(cylinder, side);
  decoder_.decode(cells_, encoding_, into, track_length_);
  fields_kept_.reset();
  note_checks(track);
}

void HfeTrackSource::note_checks(std::uint64_t track) {
  if (track >= checks_.size()) return;
  std::vector<std::uint32_t>& checks = checks_[track];
  checks.clear();
  // A field cut short by the cells' end was not checked; the reader finds it cut.
  for (const DecodedField& field : fields())
    if (!field.cut && checks.size() < kChecksKept)
      checks.push_back(static_cast<std::uint32_t>(field.offset * 2 + (field.good ? 1 : 0)));
}

std::optional<bool> HfeTrackSource::check_known(std::uint64_t mark_offset) {
  // The reader asks track by track, field by field: the track asked last, and the field
  // after the one asked last, are looked at first.
  if (mark_offset < asked_begin_ || mark_offset - asked_begin_ >= track_length_) {
    asked_track_ = mark_offset / track_length_;
    asked_begin_ = asked_track_ * track_length_;
    asked_field_ = 0;
  }
  if (asked_track_ >= checks_.size()) return std::nullopt;
  const std::vector<std::uint32_t>& checks = checks_[asked_track_];
  const auto offset = static_cast<std::uint32_t>(mark_offset - asked_begin_);
  std::size_t i = asked_field_;
  if (i >= checks.size() || checks[i] / 2 != offset) {
    // The fields stand in the order of their places.
    i = static_cast<std::size_t>(std::lower_bound(checks.begin(), checks.end(), offset * 2) - checks.begin());
    if (i == checks.size() || checks[i] / 2 != offset) return std::nullopt;
  }
  asked_field_ = i + 1;
  return (checks[i] & 1u) != 0;
}

void HfeTrackSource::decode(std::uint64_t track) {
  if (decoded_ == track) return;
  track_.resize(track_length_);
  decode(track, track_.data());
  decoded_ = track;
}

std::size_t HfeTrackSource::read_at(std::uint64_t offset, char* buffer, std::size_t n) {
  const std::uint64_t end = size();
  std::size_t done = 0;
  while (done < n && offset < end) {
    const std::uint64_t track = offset / track_length_;
    const std::size_t in_track = static_cast<std::size_t>(offset % track_length_);
    const std::size_t count = std::min(n - done, track_length_ - in_track);
    if (count == track_length_ && decoded_ != track) {
      decode(track, buffer + done);  // a whole track, straight into place
    } else {
      decode(track);
      std::memcpy(buffer + done, track_.data() + in_track, count);
    }
    done += count;
    offset += count;
  }
  return done;
}

}  // namespace ti
