// SPDX-License-Identifier: MIT
#include "disk/track_reader.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "disk/crc16.h"

namespace ti {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kIdRecord = 1 + kIdFieldSize + kCheckBytesSize;      // mark, field, check
constexpr std::size_t kDataRecord = 1 + kDataFieldSize + kCheckBytesSize;  // likewise

const char kZeroSector[kDataFieldSize] = {};

unsigned char at(const char* bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

bool is_mark(unsigned char c) { return c == kIdMark || c == kDataMark || c == kDeletedDataMark; }

#ifdef __SSE2__

// The first mark byte (ID, data or deleted data) at or after pos, sixteen bytes at a time:
// the gaps between the fields are most of what the search reads. kNone when there is none
// before n.
std::size_t find_mark(const char* bytes, std::size_t pos, std::size_t n) {
  const __m128i id = _mm_set1_epi8(static_cast<char>(kIdMark));
  const __m128i data = _mm_set1_epi8(static_cast<char>(kDataMark));
  const __m128i deleted = _mm_set1_epi8(static_cast<char>(kDeletedDataMark));
  for (; pos + 16 <= n; pos += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, id), _mm_cmpeq_epi8(v, data)),
                                _mm_cmpeq_epi8(v, deleted));
    if (int mask = _mm_movemask_epi8(hits))
      return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
  for (; pos < n; ++pos)
    if (is_mark(at(bytes, pos))) return pos;
  return kNone;
}

#else

// A word with a byte of value zero somewhere in it (exact for the question whether there
// is one, which is all the search asks).
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;
inline std::uint64_t zero_byte_in(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }

// The first mark byte (ID, data or deleted data) at or after pos, eight bytes at a time;
// kNone when there is none before n.
std::size_t find_mark(const char* bytes, std::size_t pos, std::size_t n) {
  while (pos + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, bytes + pos, sizeof word);
    if (zero_byte_in(word ^ (kOnes * kIdMark)) | zero_byte_in(word ^ (kOnes * kDataMark)) |
        zero_byte_in(word ^ (kOnes * kDeletedDataMark)))
      break;
    pos += 8;
  }
  for (; pos < n; ++pos)
    if (is_mark(at(bytes, pos))) return pos;
  return kNone;
}

#endif

// Whether the field of length field behind the mark at m carries good check bytes (or
// the pseudo value F7 F7 of an image that keeps none). The check bytes must be in n.
bool check_bytes_match(const char* bytes, std::size_t m, std::size_t field) {
  std::size_t check = m + 1 + field;
  unsigned char high = at(bytes, check), low = at(bytes, check + 1);
  if (high == kPseudoCheckByte && low == kPseudoCheckByte) return true;
  bool mfm_sync = m >= kMfmSyncCount && at(bytes, m - 1) == kMfmSync &&
                  at(bytes, m - 2) == kMfmSync && at(bytes, m - 3) == kMfmSync;
  std::uint16_t crc = crc16_ccitt(reinterpret_cast<const unsigned char*>(bytes + m), 1 + field,
                                  mfm_sync ? crc16_after_mfm_sync() : kCrcStart);
  return crc == ((high << 8) | low);
}

}  // namespace

std::size_t BytesTrackSource::read_at(std::uint64_t offset, char* buffer, std::size_t n) {
  if (offset >= bytes_.size()) return 0;
  std::size_t count = std::min<std::uint64_t>(n, bytes_.size() - offset);
  std::memcpy(buffer, bytes_.data() + offset, count);
  return count;
}

char map_sign(SectorState state) {
  switch (state) {
    case SectorState::good: return '.';
    case SectorState::no_id_field:
    case SectorState::no_data_field: return 'X';
    case SectorState::cut_short: return 'S';
    case SectorState::bad_id_check:
    case SectorState::bad_data_check: return 'C';
    case SectorState::twice: return 'D';
  }
  return '?';
}

TrackImageReader& TrackImageReader::for_the_run() {
  static TrackImageReader reader;
  return reader;
}

void TrackImageReader::open(TrackSource& source) {
  source_ = &source;
  size_ = source_->size();
  cached_begin_ = 0;
  cached_length_ = 0;
  tracks_ = 0;
  double_stepped_ = false;
  fixed_ = true;
  mfm_ = false;
  starts_.clear();
  totals_.fill(0);
  buffer_.resize(kMaxTrackBytes);
}

const char* TrackImageReader::fetch(std::uint64_t begin, std::uint64_t end, std::size_t& n,
                                    bool ahead) {
  end = std::min({end, size_, begin + kMaxTrackBytes});
  if (end <= begin) {
    n = 0;
    return buffer_.data();
  }
  const std::uint64_t cached_end = cached_begin_ + cached_length_;
  if (begin >= cached_begin_ && begin <= cached_end && end - cached_begin_ <= buffer_.size()) {
    // What the buffer holds is used again, and only the rest behind it is read, so that
    // each byte of an image is read once.
    if (end > cached_end) {
      std::uint64_t more = end - cached_end;
      if (ahead) {
        // As many more spans as there is room for behind this one.
        const std::uint64_t span = end - begin;
        const std::uint64_t room = buffer_.size() - (end - cached_begin_);
        more = std::min(more + room / span * span, size_ - cached_end);
      }
      cached_length_ += source_->read_at(cached_end, buffer_.data() + cached_length_,
                                         static_cast<std::size_t>(more));
    }
    n = static_cast<std::size_t>(std::min(end, cached_begin_ + cached_length_) - begin);
    return buffer_.data() + (begin - cached_begin_);
  }
  cached_begin_ = begin;
  std::uint64_t span = end - begin;
  std::uint64_t want = ahead ? std::min(span * (buffer_.size() / span), size_ - begin) : span;
  cached_length_ = source_->read_at(begin, buffer_.data(), static_cast<std::size_t>(want));
  n = static_cast<std::size_t>(std::min<std::uint64_t>(cached_length_, span));
  return buffer_.data();
}

template <class Seen>
void TrackImageReader::each_mark(std::uint64_t first_piece, Seen&& seen) {
  // The image in pieces of the track buffer, the first one short (most images give what
  // is looked for in their first track, which is then read once only); a field that a
  // piece cuts is read again from its mark.
  std::uint64_t pos = 0;
  std::uint64_t piece = first_piece;
  while (pos < size_) {
    std::size_t n = 0;
    const char* bytes = fetch(pos, pos + piece, n);
    piece = kMaxTrackBytes;
    if (n == 0) return;
    const bool last_piece = pos + n >= size_;
    std::size_t local = 0;
    for (;;) {
      std::size_t m = find_mark(bytes, local, n);
      if (m == kNone) {
        local = n;
        break;
      }
      std::size_t record = at(bytes, m) == kIdMark ? kIdRecord : kDataRecord;
      if (m + record > n && !last_piece && m > 0) {
        local = m;
        break;
      }
      if (!seen(bytes, m, n, pos + m)) return;
      local = m + record;
      if (local >= n) break;
    }
    pos += std::max<std::size_t>(std::min(local, n), 1);
  }
}

std::optional<BytesView> TrackImageReader::first_data_field() {
  std::optional<BytesView> field;
  each_mark(kFmTrackLength, [&](const char* bytes, std::size_t m, std::size_t n, std::uint64_t) {
    if (at(bytes, m) == kIdMark) return true;
    std::size_t length = std::min(kDataFieldSize, n - (m + 1));
    std::memcpy(first_field_.data(), bytes + m + 1, length);
    field = BytesView(first_field_.data(), length);
    return false;
  });
  return field;
}

void TrackImageReader::detect_recording() {
  mfm_ = false;
  each_mark(kMfmTrackLength, [&](const char* bytes, std::size_t m, std::size_t, std::uint64_t) {
    if (at(bytes, m) != kIdMark) return true;
    mfm_ = m >= kMfmSyncCount && at(bytes, m - 1) == kMfmSync && at(bytes, m - 2) == kMfmSync &&
           at(bytes, m - 3) == kMfmSync;
    return false;
  });
}

// A track image cut short, or with bytes after its last track, still lies at fixed places
// when every recorded track begins as the first one does and the track before it ends as
// the first one ends: gap or sync bytes, which a tool writes alike on every track.
bool TrackImageReader::starts_look_fixed(std::size_t track_length) {
  std::array<char, 2> first{};  // the last byte of track 0, the first of track 1 on
  if (size_ < track_length || source_->read_at(0, &first[1], 1) != 1 ||
      source_->read_at(track_length - 1, &first[0], 1) != 1)
    return size_ < track_length;
  for (std::uint64_t t = 1; t < tracks_ && t * track_length < size_; ++t) {
    std::array<char, 2> around{};
    if (source_->read_at(t * track_length - 1, around.data(), 2) != 2 || around != first)
      return false;
  }
  return true;
}

void TrackImageReader::lay_out(std::uint64_t tracks, unsigned sectors_per_track) {
  tracks_ = tracks;
  sectors_per_track_ = sectors_per_track;
  double_stepped_ = false;
  fixed_ = true;
  starts_.clear();
  if (tracks_ == 0) return;

  // Whole tracks of either recording, the disk's own count or twice it, decide by size.
  auto fits = [&](std::size_t length) {
    return size_ == tracks_ * length || size_ == 2 * tracks_ * length;
  };
  if (fits(kFmTrackLength)) {
    track_length_ = kFmTrackLength;
  } else if (fits(kMfmTrackLength)) {
    track_length_ = kMfmTrackLength;
  } else {
    detect_recording();
    track_length_ = mfm_ ? kMfmTrackLength : kFmTrackLength;
    fixed_ = starts_look_fixed(track_length_);
  }
  if (!fixed_) {
    find_tracks_by_id_fields();
    return;
  }
  mfm_ = track_length_ == kMfmTrackLength;
  // An image of exactly the disk's tracks is what it seems; any other may be a
  // double-stepped one, cut short or whole. Track 0 holds the volume information block,
  // track 1 never does: a disk that is not double-stepped fails at its first pair.
  if (size_ != tracks_ * track_length_ && size_ >= 2 * track_length_)
    double_stepped_ = pairs_hold_the_same_sectors();
}

TrackImageReader::Span TrackImageReader::span_of(std::uint64_t image_track) const {
  Span span;
  if (fixed_) {
    span.begin = image_track * track_length_;
    span.end = span.begin + track_length_;
  } else {
    if (image_track >= starts_.size()) return {size_, size_};
    span.begin = starts_[image_track];
    span.end = image_track + 1 < starts_.size() ? starts_[image_track + 1] : size_;
  }
  span.end = std::min({span.end, size_, span.begin + kMaxTrackBytes});
  span.begin = std::min(span.begin, span.end);
  return span;
}

// Two tracks that are one: the same sector number never holds different good data, and
// some sector is found good in both.
bool TrackImageReader::pairs_hold_the_same_sectors() {
  spare_.resize(kMaxTrackBytes);
  TrackSectors even, odd;
  bool common = false;
  for (std::uint64_t t = 0; t < tracks_ && (2 * t + 2) * track_length_ <= size_; ++t) {
    Span b = span_of(2 * t + 1);
    std::size_t nb = source_->read_at(b.begin, spare_.data(), static_cast<std::size_t>(b.end - b.begin));
    parse(spare_.data(), nb, odd, false);
    Span a = span_of(2 * t);
    std::size_t na = 0;
    const char* bytes = fetch(a.begin, a.end, na);
    parse(bytes, na, even, false);
    for (unsigned s = 0; s < sectors_per_track_; ++s) {
      if (even.state(s) != SectorState::good || odd.state(s) != SectorState::good) continue;
      if (std::memcmp(even.data(s), odd.data(s), kDataFieldSize) != 0) return false;
      common = true;
    }
  }
  return common;
}

void TrackImageReader::find_tracks_by_id_fields() {
  // Two passes over the image: whether the ID fields' cylinder and side numbers change
  // at all, then where each track begins.
  auto each_id = [&](auto&& seen) {
    each_mark(kMaxTrackBytes, [&](const char* bytes, std::size_t m, std::size_t n,
                                  std::uint64_t offset) {
      if (at(bytes, m) != kIdMark || m + 1 + kIdFieldSize > n) return true;
      return seen(offset, at(bytes, m + 1), at(bytes, m + 2));
    });
  };

  bool varies = false;
  bool first = true;
  unsigned cylinder = 0, side = 0;
  each_id([&](std::uint64_t, unsigned c, unsigned s) {
    if (first) {
      first = false;
      cylinder = c;
      side = s;
      return true;
    }
    varies = c != cylinder || s != side;
    return !varies;
  });

  starts_.push_back(0);
  std::uint64_t ids = 0;
  first = true;
  each_id([&](std::uint64_t mark, unsigned c, unsigned s) {
    bool new_track = false;
    if (first)
      first = false;
    else if (varies)
      new_track = c != cylinder || s != side;
    else
      new_track = ids % sectors_per_track_ == 0;
    cylinder = c;
    side = s;
    ++ids;
    if (new_track) {
      // The sync bytes before the mark belong to its field's check.
      std::uint64_t begin = mark >= kMfmSyncCount ? mark - kMfmSyncCount : 0;
      starts_.push_back(std::max(begin, starts_.back()));
    }
    return starts_.size() <= tracks_;
  });
  if (starts_.size() > tracks_ + 1) starts_.resize(tracks_ + 1);
}

void TrackImageReader::parse(const char* bytes, std::size_t n, TrackSectors& into, bool count) {
  const unsigned spt = sectors_per_track_;
  into.data_.assign(spt, kZeroSector);
  into.states_.assign(spt, SectorState::good);
  into.better_copy_.assign(spt, false);
  into.damaged_ = false;
  std::vector<Candidate>& found = candidates_;
  found.assign(spt, Candidate{});

  // The ID field waiting for its data field: its sector number, or -1.
  int pending = -1;
  bool pending_good = false;
  bool pending_open = false;  // an ID field (of any number) waits

  auto offer = [&](unsigned s, const char* data, bool data_good, bool cut) {
    // Of two copies the one with good check bytes wins, else the later one, as a
    // rewritten sector would.
    Candidate& c = found[s];
    Candidate copy;
    copy.data = data;
    copy.id_good = pending_good;
    copy.data_good = data_good;
    copy.cut = cut;
    copy.ids = c.ids;
    if (!c.data) {
      c = copy;
    } else if (!c.good() && copy.good()) {
      copy.better = true;
      c = copy;
    } else if (c.good() && !copy.good()) {
      c.better = true;
    } else {
      copy.better = c.better;
      c = copy;
    }
  };

  std::size_t pos = 0;
  std::size_t m;
  while ((m = find_mark(bytes, pos, n)) != kNone) {
    if (at(bytes, m) == kIdMark) {
      if (m + kIdRecord > n) break;  // an ID field cut by the end: no sector
      unsigned sector = at(bytes, m + 3);
      pending_open = true;
      pending = sector < spt ? static_cast<int>(sector) : -1;
      pending_good = check_bytes_match(bytes, m, kIdFieldSize);
      if (pending >= 0) ++found[sector].ids;
      pos = m + kIdRecord;
      continue;
    }
    // A data field: its 256 bytes, fewer where the track's bytes end.
    const char* data = bytes + m + 1;
    bool cut = m + 1 + kDataFieldSize > n;
    bool data_good = false;
    if (cut) {
      std::size_t have = n - (m + 1);
      std::memcpy(cut_field_.data(), data, have);
      std::memset(cut_field_.data() + have, 0, kDataFieldSize - have);
      data = cut_field_.data();
    } else {
      data_good = m + kDataRecord <= n && check_bytes_match(bytes, m, kDataFieldSize);
    }
    if (pending_open && pending >= 0) offer(static_cast<unsigned>(pending), data, data_good, cut);
    pending_open = false;
    pending = -1;
    pos = std::min(m + kDataRecord, n);
    if (cut) break;
  }

  for (unsigned s = 0; s < spt; ++s) {
    const Candidate& c = found[s];
    SectorState state = SectorState::good;
    if (c.ids == 0) {
      state = SectorState::no_id_field;
    } else if (!c.data) {
      state = SectorState::no_data_field;
    } else {
      into.data_[s] = c.data;
      if (c.cut)
        state = SectorState::cut_short;
      else if (!c.id_good)
        state = SectorState::bad_id_check;
      else if (!c.data_good)
        state = SectorState::bad_data_check;
      else if (c.ids > 1)
        state = SectorState::twice;
    }
    into.states_[s] = state;
    into.better_copy_[s] = c.better;
    if (state != SectorState::good) into.damaged_ = true;
    if (count) ++totals_[static_cast<std::size_t>(state)];
  }
}

bool TrackImageReader::keeps_sectors_through(std::uint64_t t) const {
  for (unsigned s = 0; s < track_.sector_count(); ++s)
    if (track_.state(s) == SectorState::cut_short) return false;
  Span span = span_of(double_stepped_ ? 2 * t : t);
  return span.end > span.begin && span.begin >= cached_begin_ &&
         span.end <= cached_begin_ + cached_length_;
}

const TrackSectors& TrackImageReader::read_track(std::uint64_t t) {
  std::uint64_t image_track = double_stepped_ ? 2 * t : t;
  Span span = span_of(image_track);
  std::size_t n = 0;
  // Tracks of fixed length, one after the other, are read several at a time; a
  // double-stepped image's tracks between (read as partners once, when it was laid out)
  // and tracks told apart by their ID fields are read one at a time.
  const char* bytes = fetch(span.begin, span.end, n, fixed_ && !double_stepped_);
  parse(bytes, n, track_, true);
  track_.ends_with_the_image_ = span.begin + n >= size_;
  return track_;
}

}  // namespace ti
