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

// Where a track's bytes begin in the image, and their source when it knows the check
// bytes of its fields (TrackSource::knows_checks).
struct KnownChecks {
  TrackSource* source = nullptr;
  std::uint64_t begin = 0;
};

KnownChecks known_checks(TrackSource& source, std::uint64_t begin) {
  return {source.knows_checks() ? &source : nullptr, begin};
}

// What the check bytes behind the field of length field at the mark at m say: F7 F7 is
// the pseudo value of an image that keeps none. The check bytes must be in the bytes.
Check check_of(const char* bytes, std::size_t m, std::size_t field, KnownChecks known = {}) {
  std::size_t check = m + 1 + field;
  unsigned char high = at(bytes, check), low = at(bytes, check + 1);
  if (high == kPseudoCheckByte && low == kPseudoCheckByte) return Check::none;
  if (known.source)
    if (std::optional<bool> good = known.source->check_known(known.begin + m))
      return *good ? Check::good : Check::bad;
  bool mfm_sync = m >= kMfmSyncCount && at(bytes, m - 1) == kMfmSync &&
                  at(bytes, m - 2) == kMfmSync && at(bytes, m - 3) == kMfmSync;
  std::uint16_t crc = crc16_ccitt(reinterpret_cast<const unsigned char*>(bytes + m), 1 + field,
                                  mfm_sync ? crc16_after_mfm_sync() : kCrcStart);
  return crc == ((high << 8) | low) ? Check::good : Check::bad;
}

// An ID field as found.
struct FoundId {
  unsigned cylinder = 0, side = 0, sector = 0;
  Check check = Check::bad;
};

// Calls found(id, data, data_check, cut) for every ID field of a track's n bytes, with
// the data field behind it (data nullptr where another ID mark or the end comes first).
// A data field belongs to the ID field before it only when no other ID mark lies
// between them. With cut_buffer, a data field cut short by the end is copied there and
// padded with zeros; without, data fields are not checked (only ID fields are wanted).
template <class Found>
void each_copy(const char* bytes, std::size_t n, char* cut_buffer, Found&& found,
               KnownChecks known = {}) {
  FoundId id;
  bool pending = false;
  std::size_t pos = 0;
  std::size_t m;
  while ((m = find_mark(bytes, pos, n)) != kNone) {
    if (at(bytes, m) == kIdMark) {
      if (m + kIdRecord > n) break;  // an ID field cut by the end: no sector
      if (pending) found(id, nullptr, Check::bad, false);
      id.cylinder = at(bytes, m + 1);
      id.side = at(bytes, m + 2);
      id.sector = at(bytes, m + 3);
      id.check = check_of(bytes, m, kIdFieldSize, known);
      pending = true;
      pos = m + kIdRecord;
      continue;
    }
    // A data field: its 256 bytes, fewer where the track's bytes end.
    const char* data = bytes + m + 1;
    const bool cut = m + 1 + kDataFieldSize > n;
    Check data_check = Check::bad;
    if (!cut_buffer) {
      data_check = Check::good;
    } else if (cut) {
      std::size_t have = n - (m + 1);
      std::memcpy(cut_buffer, data, have);
      std::memset(cut_buffer + have, 0, kDataFieldSize - have);
      data = cut_buffer;
    } else if (m + kDataRecord <= n) {
      data_check = check_of(bytes, m, kDataFieldSize, known);
    }
    if (pending) found(id, data, data_check, cut);
    pending = false;
    pos = std::min(m + kDataRecord, n);
    if (cut) break;
  }
  if (pending) found(id, nullptr, Check::bad, false);
}

}  // namespace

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
  places_ = false;
  sides_from_ids_ = false;
  second_side_.reset();
  speculating_ = settle_pending_ = refused_ = false;
  fixed_ = true;
  mfm_ = false;
  starts_.clear();
  survey_.clear();
  outside_.clear();
  // An image the source holds in memory is read from there, every track of it in place:
  // the track buffer is not needed (nor touched).
  whole_ = source_->in_memory();
  if (whole_) {
    size_ = std::min<std::uint64_t>(size_, whole_->size());
    cached_length_ = static_cast<std::size_t>(size_);
  } else {
    buffer_.resize(kMaxTrackBytes);
  }
}

const char* TrackImageReader::fetch(std::uint64_t begin, std::uint64_t end, std::size_t& n,
                                    bool ahead) {
  end = std::min({end, size_, begin + kMaxTrackBytes});
  if (whole_) {
    n = end > begin ? static_cast<std::size_t>(end - begin) : 0;
    return whole_->data() + std::min(begin, size_);
  }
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

void TrackImageReader::lay_out(std::uint64_t tracks, unsigned sectors_per_track,
                               std::optional<BlockRun> second_side) {
  tracks_ = tracks;
  sectors_per_track_ = sectors_per_track;
  second_side_ = second_side;
  double_stepped_ = false;
  places_ = false;
  sides_from_ids_ = false;
  speculating_ = settle_pending_ = refused_ = false;
  fixed_ = true;
  positional_ = true;
  starts_.clear();
  survey_.clear();
  outside_.clear();
  sources_.clear();
  source_begin_.clear();
  last_sourced_ = 0;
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
  } else {
    mfm_ = track_length_ == kMfmTrackLength;
  }

  // An image of exactly the disk's tracks of fixed length is read as it lies, each
  // track's ID fields checked as it is read (read_track); only where they disagree, or
  // a track is damaged, is the whole image surveyed and read again. A clean image is so
  // read once.
  speculating_ = fixed_ && size_ == tracks_ * track_length_;
  if (speculating_) {
    flat_so_far_ = places_so_far_ = true;
    have_track_0_ = false;
    return;
  }
  settle();
}

void TrackImageReader::settle() {
  speculating_ = false;
  settle_pending_ = false;
  places_ = false;
  outside_.clear();
  sources_.clear();
  source_begin_.clear();
  last_sourced_ = 0;

  // Whether the ID fields carry places: their cylinder and side numbers vary. Tracks told
  // apart by their ID fields were surveyed as they were found.
  if (fixed_) survey_tracks();
  const Survey* first = nullptr;
  for (const Survey& track : survey_) {
    if (!track.readable()) continue;
    const Place& p = track.primary();
    if (!first) {
      first = &track;
    } else if (p.cylinder != first->primary().cylinder || p.side != first->primary().side) {
      places_ = true;
      break;
    }
  }

  // An image of exactly the disk's tracks is what it seems; any other may be a
  // double-stepped one, cut short or whole.
  const bool may_be_double = fixed_ && size_ != tracks_ * track_length_ &&
                             size_ >= 2 * track_length_;
  if (may_be_double)
    double_stepped_ = places_ ? pairs_are_double_stepped() : pairs_hold_the_same_sectors();
  positional_ = fixed_;
  if (places_ && !double_stepped_) place_sectors();
}

std::uint64_t TrackImageReader::image_tracks() const {
  if (!fixed_) return starts_.size();
  // Beyond twice the disk's tracks an image only runs on.
  return std::min<std::uint64_t>((size_ + track_length_ - 1) / track_length_, 2 * tracks_);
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

const TrackImageReader::Place& TrackImageReader::Survey::primary() const {
  const Place* best = &places[0];
  for (unsigned i = 1; i < place_count; ++i)
    if (places[i].count > best->count) best = &places[i];
  return *best;
}

void TrackImageReader::survey_tracks() {
  const std::uint64_t count = image_tracks();
  survey_.assign(count, Survey{});
  for (std::uint64_t i = 0; i < count; ++i) {
    Span span = span_of(i);
    std::size_t n = 0;
    const char* bytes = fetch(span.begin, span.end, n, fixed_);
    Survey& track = survey_[i];
    // Only ID fields whose check bytes hold say where they are.
    each_copy(bytes, n, nullptr, [&](const FoundId& id, const char*, Check, bool) {
      if (id.check != Check::bad)
        note_place(track, static_cast<std::uint8_t>(id.cylinder), static_cast<std::uint8_t>(id.side));
    }, known_checks(*source_, span.begin));
  }
}

TrackImageReader::PairLikeness TrackImageReader::compare_pair(std::uint64_t k) {
  spare_.resize(kMaxTrackBytes);
  Span b = span_of(2 * k + 1);
  std::size_t nb =
      source_->read_at(b.begin, spare_.data(), static_cast<std::size_t>(b.end - b.begin));
  spare_copies_.start(sectors_per_track_, false);
  offer_copies(spare_.data(), nb, 2 * k + 1, std::nullopt, spare_copies_);
  Span a = span_of(2 * k);
  std::size_t na = 0;
  const char* bytes = fetch(a.begin, a.end, na);
  copies_.start(sectors_per_track_, true);
  offer_copies(bytes, na, 2 * k, std::nullopt, copies_);
  PairLikeness likeness;
  for (unsigned s = 0; s < sectors_per_track_; ++s) {
    if (copies_.state(s) != SectorState::good || spare_copies_.state(s) != SectorState::good)
      continue;
    bool same = std::memcmp(copies_.data(s), spare_copies_.data(s), kDataFieldSize) == 0;
    ++(same ? likeness.alike : likeness.differ);
    if (s == 0) likeness.sector_0_alike = same;
  }
  return likeness;
}

// Two tracks that are one: the same sector number never holds different good data, and
// some sector is found good in both. Track 0 holds the volume information block, track
// 1 never does: a disk that is not double-stepped fails at its first pair.
bool TrackImageReader::pairs_hold_the_same_sectors() {
  bool common = false;
  for (std::uint64_t k = 0; k < tracks_ && (2 * k + 2) * track_length_ <= size_; ++k) {
    PairLikeness likeness = compare_pair(k);
    if (likeness.differ > 0) return false;
    if (likeness.alike > 0) common = true;
  }
  return common;
}

// A double-stepped image told by its ID fields, pair by pair: track 2k and 2k+1 of a
// side hold disk cylinder k when their ID fields say cylinder k at both places, or at
// 2k with nothing readable at 2k+1 (blank or noisy tracks between), or number them 2k
// and 2k+1 as the drive's own tracks while they hold the same sectors but for damage.
// Most pairs must say so.
bool TrackImageReader::pairs_are_double_stepped() {
  // Alike but for damage: most sectors found in both alike, and the volume information
  // block in both copies of the first pair (which no single-stepped disk has).
  auto mostly_alike = [](const PairLikeness& likeness, bool first_pair) {
    return likeness.alike > likeness.differ && (!first_pair || likeness.sector_0_alike);
  };
  const std::uint64_t per_side = second_side_ ? second_side_->first : tracks_;
  if (per_side == 0) return false;
  const std::uint64_t count = survey_.size();
  std::uint64_t agree = 0, disagree = 0;
  // A single-stepped image cut short of the disk's tracks numbers its tracks as the drive's
  // own too, and on a mostly blank disk its pairs hold alike sectors: it is told apart by
  // its first pair, which holds the volume information block only once, and by ID fields
  // that never name a cylinder beyond the disk.
  bool first_pair_disagrees = false, beyond_the_disk = false;
  for (const Survey& track : survey_)
    if (track.readable() && track.primary().cylinder >= per_side) beyond_the_disk = true;
  for (std::uint64_t j = 0; 2 * j < count; ++j) {
    const Survey& a = survey_[2 * j];
    const Survey* b = 2 * j + 1 < count ? &survey_[2 * j + 1] : nullptr;
    const std::uint64_t k = j % per_side, side = j / per_side;
    auto says = [&](const Survey* track, std::uint64_t cylinder) {
      return track && track->readable() && track->primary().cylinder == cylinder &&
             track->primary().side == side;
    };
    const bool ar = a.readable(), br = b && b->readable();
    if (!ar && !br) continue;
    bool double_stepped =
        (says(&a, k) && (!br || says(b, k))) || (!ar && (says(b, k) || says(b, 2 * k + 1))) ||
        (says(&a, 2 * k) && !br) ||
        (says(&a, 2 * k) && says(b, 2 * k + 1) && mostly_alike(compare_pair(j), j == 0));
    ++(double_stepped ? agree : disagree);
    if (j == 0 && !double_stepped) first_pair_disagrees = true;
  }
  if (first_pair_disagrees && !beyond_the_disk) return false;
  return agree > 0 && disagree * 4 <= agree;
}

std::optional<std::uint64_t> TrackImageReader::track_of(unsigned cylinder, unsigned side) const {
  const std::uint64_t per_side = second_side_ ? second_side_->first : tracks_;
  const unsigned sides = second_side_ ? 2 : 1;
  if (side >= sides || cylinder >= per_side) return std::nullopt;
  return side * per_side + cylinder;
}

// Where each sector goes in an image whose ID fields carry places: the image tracks of
// each disk track, and the sectors that name no place of the disk.
void TrackImageReader::place_sectors() {
  // A disk that the volume block gives one side of 2N tracks, laid out by a tool as two
  // sides of N (as floptool writes such a disk): its ID fields name side 1 and no
  // cylinder from N on.
  if (!second_side_ && tracks_ >= 2 && tracks_ % 2 == 0) {
    bool side_1 = false, fits_half = true;
    for (const Survey& track : survey_)
      for (unsigned p = 0; p < track.place_count; ++p) {
        if (track.places[p].side == 1) side_1 = true;
        if (track.places[p].side > 1 || track.places[p].cylinder >= tracks_ / 2)
          fits_half = false;
      }
    if (side_1 && fits_half) {
      second_side_ = BlockRun{tracks_ / 2, tracks_ / 2};
      sides_from_ids_ = true;
    }
  }
  // ID fields that mostly name no place of the disk carry none after all: the image's
  // order decides, as for ID fields that all say track 0.
  std::uint64_t readable = 0, inside = 0;
  for (const Survey& track : survey_) {
    if (!track.readable()) continue;
    ++readable;
    if (track_of(track.primary().cylinder, track.primary().side)) ++inside;
  }
  if (inside * 2 < readable) {
    places_ = false;
    if (sides_from_ids_) second_side_.reset();
    sides_from_ids_ = false;
    return;
  }
  // The image's order means something where most of its tracks lie at the place their
  // ID fields name (not so where a tool laid the sides out in a shape of its own).
  std::uint64_t in_place = 0;
  for (std::uint64_t i = 0; i < survey_.size(); ++i)
    if (survey_[i].readable() &&
        track_of(survey_[i].primary().cylinder, survey_[i].primary().side) == i)
      ++in_place;
  positional_ = fixed_ && in_place * 2 > readable;

  // Each disk track's image tracks, in the image's order (a counting sort).
  source_begin_.assign(tracks_ + 2, 0);
  auto each_source = [&](auto&& add) {
    for (std::uint64_t i = 0; i < survey_.size(); ++i) {
      const Survey& track = survey_[i];
      if (!track.readable()) {
        // Nothing in it says where it is: where it lies, if the image's order means any.
        if (positional_ && i < tracks_) add(i, i);
        continue;
      }
      for (unsigned p = 0; p < track.place_count; ++p)
        if (auto t = track_of(track.places[p].cylinder, track.places[p].side); t && *t < tracks_)
          add(*t, i);
    }
  };
  each_source([&](std::uint64_t t, std::uint64_t) { ++source_begin_[t + 2]; });
  for (std::uint64_t t = 2; t < source_begin_.size(); ++t) source_begin_[t] += source_begin_[t - 1];
  sources_.assign(source_begin_.back(), 0);
  each_source([&](std::uint64_t t, std::uint64_t i) {
    sources_[source_begin_[t + 1]++] = static_cast<std::uint32_t>(i);
  });
  source_begin_.pop_back();
  for (std::uint64_t t = 0; t < tracks_; ++t)
    if (source_begin_[t + 1] > source_begin_[t]) last_sourced_ = t + 1;

  for (std::uint64_t i = 0; i < survey_.size(); ++i) {
    const Survey& track = survey_[i];
    OutsideSectors out;
    out.image_track = static_cast<std::uint32_t>(i);
    out.count = track.unkept;
    for (unsigned p = 0; p < track.place_count; ++p) {
      const Place& place = track.places[p];
      if (track_of(place.cylinder, place.side)) continue;
      if (out.count == track.unkept) {
        out.cylinder = place.cylinder;
        out.side = place.side;
      }
      out.count += place.count;
    }
    if (out.count > 0) outside_.push_back(out);
  }
}

void TrackImageReader::find_tracks_by_id_fields() {
  // Two passes over the image: whether the ID fields' cylinder and side numbers change
  // at all, then where each track begins.
  auto each_id = [&](auto&& seen) {
    each_mark(kMaxTrackBytes, [&](const char* bytes, std::size_t m, std::size_t n,
                                  std::uint64_t offset) {
      if (at(bytes, m) != kIdMark || m + 1 + kIdFieldSize > n) return true;
      const bool good = m + kIdRecord <= n && check_of(bytes, m, kIdFieldSize) != Check::bad;
      return seen(offset, at(bytes, m + 1), at(bytes, m + 2), good);
    });
  };

  bool varies = false;
  bool first = true;
  unsigned cylinder = 0, side = 0;
  each_id([&](std::uint64_t, unsigned c, unsigned s, bool) {
    if (first) {
      first = false;
      cylinder = c;
      side = s;
      return true;
    }
    varies = c != cylinder || s != side;
    return !varies;
  });

  // As many tracks as the disk has are kept (a track held twice costs the last one),
  // so that what is kept of an image of noise is bounded by the disk, not the image.
  const std::uint64_t limit = tracks_;
  starts_.push_back(0);
  survey_.assign(1, Survey{});
  std::uint64_t ids = 0;
  first = true;
  each_id([&](std::uint64_t mark, unsigned c, unsigned s, bool good) {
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
      survey_.emplace_back();
    }
    // The track's survey, as survey_tracks makes it for tracks of fixed length.
    if (good && starts_.size() <= limit)
      note_place(survey_.back(), static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(s));
    return starts_.size() <= limit;
  });
  if (starts_.size() > limit + 1) starts_.resize(limit + 1);
  survey_.resize(starts_.size());
}

void TrackImageReader::note_place(Survey& track, std::uint8_t cylinder, std::uint8_t side) {
  auto count_one = [](std::uint16_t& count) {
    if (count < UINT16_MAX) ++count;
  };
  for (unsigned p = 0; p < track.place_count; ++p)
    if (track.places[p].cylinder == cylinder && track.places[p].side == side) {
      count_one(track.places[p].count);
      return;
    }
  if (track.place_count == kPlacesKept) {
    count_one(track.unkept);
    return;
  }
  track.places[track.place_count++] = Place{cylinder, side, 1};
}

void TrackImageReader::offer_copies(const char* bytes, std::size_t n, std::uint64_t image_track,
                                    std::optional<std::uint64_t> for_track,
                                    SectorCopies& copies, Survey* seen) {
  const unsigned spt = sectors_per_track_;
  const Survey* track =
      for_track && image_track < survey_.size() && survey_[image_track].readable()
          ? &survey_[image_track]
          : nullptr;
  each_copy(bytes, n, cut_field_.data(),
            [&](const FoundId& id, const char* data, Check data_check, bool cut) {
              if (seen && id.check != Check::bad)
                note_place(*seen, static_cast<std::uint8_t>(id.cylinder),
                           static_cast<std::uint8_t>(id.side));
              if (id.sector >= spt) return;
              SectorCopy copy{data, id.check, data_check, cut, image_track, false};
              if (for_track) {
                // An ID field whose check bytes fail may name any place: its sector
                // goes where its track's good ID fields say, or where the track lies.
                std::optional<std::uint64_t> place;
                if (id.check != Check::bad)
                  place = track_of(id.cylinder, id.side);
                else if (track)
                  place = track_of(track->primary().cylinder, track->primary().side);
                else if (positional_)
                  place = image_track;
                else
                  place = track_of(id.cylinder, id.side);
                if (place != for_track) return;
                copy.elsewhere = positional_ && image_track != *for_track;
              }
              copies.offer(id.sector, copy);
            }, known_checks(*source_, span_of(image_track).begin));
}

void TrackImageReader::hand_out(const SectorCopies& copies, TrackSectors& into) {
  const unsigned spt = sectors_per_track_;
  into.data_.resize(spt);
  into.states_.resize(spt);
  into.better_copy_.assign(spt, false);
  into.damaged_ = false;
  for (unsigned s = 0; s < spt; ++s) {
    SectorState state = copies.state(s);
    into.data_[s] = copies.data(s);
    into.states_[s] = state;
    into.better_copy_[s] = copies.better_copy_kept(s);
    if (is_damage(state)) into.damaged_ = true;
  }
}

bool TrackImageReader::beyond_the_image(std::uint64_t t) const {
  if (fixed_) return positional_ && (double_stepped_ ? 2 * t : t) * track_length_ >= size_;
  if (!places_) return t >= starts_.size();
  return source_begin_[t + 1] == source_begin_[t] && t >= last_sourced_;
}

std::optional<CutImage> TrackImageReader::cut_image() const {
  std::uint64_t first = tracks_;
  for (std::uint64_t t = 0; t < tracks_; ++t)
    if (beyond_the_image(t)) {
      first = t;
      break;
    }
  if (first == tracks_ || first == 0) return std::nullopt;
  CutImage cut;
  cut.end = size_;
  cut.last_track = first - 1;
  cut.between_tracks =
      fixed_ && size_ == (double_stepped_ ? 2 * first : first) * track_length_;
  cut.sectors_left_out = (tracks_ - first) * sectors_per_track_;
  return cut;
}

bool TrackImageReader::keeps_sectors_through(std::uint64_t t) const {
  if (track_put_aside_ || double_stepped_ || settle_pending_) return false;
  std::uint64_t image_track = t;
  if (places_ && !speculating_) {
    if (t >= tracks_ || source_begin_[t + 1] - source_begin_[t] != 1) return false;
    image_track = sources_[source_begin_[t]];
  }
  Span span = span_of(image_track);
  return span.end > span.begin && span.begin >= cached_begin_ &&
         span.end <= cached_begin_ + cached_length_;
}

// Whether track t, read as it lies, is what the image's size promised: undamaged, its
// ID fields naming one place, and that place either the one of track 0 (ID fields that
// carry no places) or track t's own, as it was for every track before.
bool TrackImageReader::lies_as_promised(std::uint64_t t, const Survey& seen) {
  if (track_.damaged() || seen.place_count != 1 || seen.unkept != 0) return false;
  const Place& place = seen.places[0];
  const bool own = track_of(place.cylinder, place.side) == t;
  if (t == 0) {
    track_0_ = place;
    have_track_0_ = true;
    places_so_far_ = places_so_far_ && own;
    return true;
  }
  if (!have_track_0_) return false;
  const bool flat = flat_so_far_ && place.cylinder == track_0_.cylinder &&
                    place.side == track_0_.side;
  const bool placed = places_so_far_ && own;
  if (!flat && !placed) return false;
  flat_so_far_ = flat;
  places_so_far_ = placed;
  places_ = placed && !flat;
  return true;
}

void TrackImageReader::start_again() {
  if (!settle_pending_) return;
  settle();
}

const TrackSectors& TrackImageReader::read_track(std::uint64_t t) {
  refused_ = false;
  start_again();
  if (speculating_ && t < tracks_) {
    Span span = span_of(t);
    std::size_t n = 0;
    const char* bytes = fetch(span.begin, span.end, n, true);
    Survey seen;
    copies_.start(sectors_per_track_, false);
    offer_copies(bytes, n, t, std::nullopt, copies_, &seen);
    hand_out(copies_, track_);
    track_put_aside_ = false;
    track_.ends_with_the_image_ = span.begin + n >= size_;
    track_.beyond_the_image_ = false;
    if (!lies_as_promised(t, seen)) {
      // Not handed out: the whole image is surveyed at the next read.
      speculating_ = false;
      settle_pending_ = true;
      refused_ = true;
    }
    return track_;
  }
  // The image tracks that hold the disk track's sectors.
  std::array<std::uint32_t, 2> pair{};
  const std::uint32_t* list = pair.data();
  std::size_t count = 1;
  std::optional<std::uint64_t> for_track;
  if (double_stepped_) {
    pair = {static_cast<std::uint32_t>(2 * t), static_cast<std::uint32_t>(2 * t + 1)};
    count = 2;
  } else if (places_ && !speculating_ && t < tracks_) {
    list = sources_.data() + source_begin_[t];
    count = source_begin_[t + 1] - source_begin_[t];
    for_track = t;
  } else {
    pair[0] = static_cast<std::uint32_t>(t);
  }
  // One recording is handed out straight from the track buffer; of several, the copies
  // kept are put aside as they are found.
  const bool several = count > 1;
  copies_.start(sectors_per_track_, several);
  bool ends_with_the_image = false;
  bool cut = false;
  for (std::size_t i = 0; i < count; ++i) {
    Span span = span_of(list[i]);
    std::size_t n = 0;
    // Tracks of fixed length, one after the other, are read several at a time.
    const char* bytes = fetch(span.begin, span.end, n, fixed_);
    offer_copies(bytes, n, list[i], for_track, copies_);
    if (span.begin + n >= size_) ends_with_the_image = true;
  }
  hand_out(copies_, track_);
  for (unsigned s = 0; s < track_.sector_count(); ++s)
    if (track_.state(s) == SectorState::cut_short) cut = true;
  track_put_aside_ = several || cut;
  track_.ends_with_the_image_ = count == 0 || ends_with_the_image;
  track_.beyond_the_image_ = beyond_the_image(t);
  return track_;
}

}  // namespace ti
