// SPDX-License-Identifier: MIT
#pragma once
// Weighing the copies of a sector: a track image may hold a sector more than once (the
// two recordings of a double-stepped track, a sector recorded twice on one track, an ID
// field that names a place read elsewhere), and a flux capture holds one copy per
// revolution. The rules, the same for every source of copies:
//
// - A copy whose check bytes match (CRC-16/CCITT, crc16.h) wins over one without a check
//   (F7 F7, what emulators store when they keep no CRC), which wins over a damaged one.
// - Of several copies that rank alike the later one wins, as a rewritten sector would;
//   copies without a check that differ are named ("two copies differ"). Weighing a flux
//   capture's revolutions (Alike::first_recording), alike copies of different recordings
//   go to the earlier: each sector from the first revolution that reads it good.
// - Where every copy is damaged, the one that reads best (an intact ID field, then a data
//   field whose check bytes match, then one that ends where it should) is kept and named.
// - A damaged copy never wins over a good one, and only the copy kept is named.
//
// Usage: one SectorCopies for a track, its storage reused from track to track.
//
//   SectorCopies copies;
//   copies.start(sectors_per_track, /*own_bytes=*/true);
//   for each recording r of the track (image tracks, revolutions), in order:
//     for each ID field found:  copies.offer(sector, SectorCopy{data or nullptr, ...,
//                                                               /*source=*/r});
//   copies.data(s), copies.state(s), copies.better_copy_kept(s)
//
// With own_bytes the bytes of a copy are copied when it becomes the one kept, so that the
// caller may reuse its buffer for the next recording; without, the pointer is kept and
// its bytes must stay valid until the track is done (one recording in one buffer).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ti {

// How a sector of a track was found. In the sector map several share a sign: X missing,
// S cut short, C bad check bytes, D twice, F copies differ, T a twin kept, P from another
// place, . good.
enum class SectorState : unsigned char {
  good,
  no_id_field,     // no ID field carries its number: written as zeros
  no_data_field,   // an ID field without a data field behind it: zeros
  cut_short,       // its data field runs into the end of the track or image: the rest zeros
  bad_id_check,    // the ID field's check bytes do not match: kept as read
  bad_data_check,  // the data field's check bytes do not match: kept as read
  twice,           // two ID fields of one recording carry its number: one copy kept
  copies_differ,   // copies without a check differ: the later kept
  twin_kept,       // another recording had a damaged copy: the good one kept (no damage)
  elsewhere,       // read at a place other than the one its ID field names (no damage)
};
inline constexpr std::size_t kSectorStates = 10;

// The map sign of a state.
char map_sign(SectorState state);
// Whether a state costs data or doubt, and so makes a line and exit status 4; a twin kept
// and a sector found at another place have a good copy and make neither.
inline bool is_damage(SectorState state) {
  return state != SectorState::good && state != SectorState::twin_kept &&
         state != SectorState::elsewhere;
}

// What the check bytes behind a field say.
enum class Check : unsigned char { bad, none, good };  // none: F7 F7, no check kept

// One copy of a sector as read.
struct SectorCopy {
  const char* data = nullptr;  // its 256 bytes; nullptr: an ID field without a data field
  Check id_check = Check::good;
  Check data_check = Check::good;
  bool cut = false;            // the data field is cut short (the rest zeros)
  std::uint64_t source = 0;    // the recording it was read from, in order
  bool elsewhere = false;      // read at a place other than the one its ID field names
};

// Which of two copies that rank alike is kept: the later, or, of copies of different
// recordings, the earlier recording's (within one recording still the later).
enum class Alike : unsigned char { later, first_recording };

class SectorCopies {
 public:
  static constexpr std::size_t kSectorBytes = 256;

  void start(unsigned sectors, bool own_bytes, Alike alike = Alike::later);
  // Offers a copy of sector s (< the sectors started with), in the order of the image;
  // true when it is now the copy kept.
  bool offer(unsigned s, const SectorCopy& copy);

  unsigned sector_count() const { return static_cast<unsigned>(slots_.size()); }
  // The bytes kept for sector s: zeros where no copy has a data field.
  const char* data(unsigned s) const;
  SectorState state(unsigned s) const;
  // Whether the copy kept ranked above another copy of the sector.
  bool better_copy_kept(unsigned s) const { return slots_[s].worse; }

 private:
  struct Slot {
    const char* data = nullptr;
    Check id_check = Check::bad, data_check = Check::bad;
    bool cut = false, elsewhere = false;
    int rank = -1;  // of the copy kept: -1 none, 0 no data field, 1 damaged, 2 unchecked, 3 good
    int score = 0;  // of a damaged copy kept: how well it reads
    bool seen = false;
    std::uint64_t last_source = 0;  // of the copy offered last
    std::uint64_t source = 0;       // of the copy kept
    unsigned ids_in_source = 0;
    bool twice = false, many_sources = false, differ = false;
    bool worse = false;         // a copy ranked below another
    bool damaged_copy = false;  // a copy was damaged (or had no data field)
  };
  std::vector<Slot> slots_;
  std::vector<char> bytes_;  // own_bytes: the copy kept of each sector
  bool own_ = false;
  Alike alike_ = Alike::later;
};

// Offered once for every ID field of a track, in the loop that finds them: inline, so
// that the copy's fields go straight from the finder's registers to the weighing.
namespace sector_copy_rank {

inline int rank_of(const SectorCopy& copy) {
  if (!copy.data) return 0;
  if (copy.cut || copy.id_check == Check::bad || copy.data_check == Check::bad) return 1;
  if (copy.id_check == Check::none || copy.data_check == Check::none) return 2;
  return 3;
}

// Of damaged copies the one that reads best: an intact ID field first (it says which
// sector this is), then a data field that checks, then one that ends where it should.
inline int score_of(const SectorCopy& copy) {
  return (copy.id_check != Check::bad ? 4 : 0) + (copy.data_check != Check::bad ? 2 : 0) +
         (copy.cut ? 0 : 1);
}

}  // namespace sector_copy_rank

inline bool SectorCopies::offer(unsigned s, const SectorCopy& copy) {
  Slot& slot = slots_[s];
  if (!slot.seen) {
    slot.seen = true;
    slot.last_source = copy.source;
    slot.ids_in_source = 1;
  } else if (copy.source == slot.last_source) {
    ++slot.ids_in_source;
  } else {
    slot.many_sources = true;
    slot.last_source = copy.source;
    slot.ids_in_source = 1;
  }

  const int rank = sector_copy_rank::rank_of(copy);
  const int score = rank == 1 ? sector_copy_rank::score_of(copy) : 0;
  bool wins;
  if (rank != slot.rank)
    wins = rank > slot.rank;
  else if (alike_ == Alike::first_recording && copy.source != slot.source)
    wins = rank == 1 && score > slot.score;  // alike: the earlier recording's
  else
    wins = rank != 1 || score >= slot.score;  // alike: the later
  if (slot.rank >= 0 && rank != slot.rank) slot.worse = true;
  if (rank <= 1) slot.damaged_copy = true;
  // Recorded twice: two ID fields with its number in the recording the copy kept is of.
  if (wins && copy.source != slot.source) slot.twice = false;
  if ((wins || copy.source == slot.source) && slot.ids_in_source > 1) slot.twice = true;
  if (!wins) return false;
  if (rank > slot.rank) {
    slot.differ = false;
  } else if (rank == 2 && std::memcmp(slot.data, copy.data, kSectorBytes) != 0) {
    slot.differ = true;
  }
  slot.rank = rank;
  slot.score = score;
  slot.id_check = copy.id_check;
  slot.data_check = copy.data_check;
  slot.cut = copy.cut;
  slot.elsewhere = copy.elsewhere;
  slot.source = copy.source;
  if (!copy.data) {
    slot.data = nullptr;
  } else if (own_) {
    char* kept = bytes_.data() + std::size_t{s} * kSectorBytes;
    if (kept != copy.data) std::memcpy(kept, copy.data, kSectorBytes);
    slot.data = kept;
  } else {
    slot.data = copy.data;
  }
  return true;
}

}  // namespace ti
