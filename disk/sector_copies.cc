// SPDX-License-Identifier: MIT
#include "disk/sector_copies.h"

#include <cstring>

namespace ti {
namespace {

const char kZeroSector[SectorCopies::kSectorBytes] = {};

int rank_of(const SectorCopy& copy) {
  if (!copy.data) return 0;
  if (copy.cut || copy.id_check == Check::bad || copy.data_check == Check::bad) return 1;
  if (copy.id_check == Check::none || copy.data_check == Check::none) return 2;
  return 3;
}

// Of damaged copies the one that reads best: an intact ID field first (it says which
// sector this is), then a data field that checks, then one that ends where it should.
int score_of(const SectorCopy& copy) {
  return (copy.id_check != Check::bad ? 4 : 0) + (copy.data_check != Check::bad ? 2 : 0) +
         (copy.cut ? 0 : 1);
}

}  // namespace

char map_sign(SectorState state) {
  switch (state) {
    case SectorState::good: return '.';
    case SectorState::no_id_field:
    case SectorState::no_data_field: return 'X';
    case SectorState::cut_short: return 'S';
    case SectorState::bad_id_check:
    case SectorState::bad_data_check: return 'C';
    case SectorState::twice: return 'D';
    case SectorState::copies_differ: return 'F';
    case SectorState::twin_kept: return 'T';
    case SectorState::elsewhere: return 'P';
  }
  return '?';
}

bool is_damage(SectorState state) {
  return state != SectorState::good && state != SectorState::twin_kept &&
         state != SectorState::elsewhere;
}

void SectorCopies::start(unsigned sectors, bool own_bytes, Alike alike) {
  // Copied from one kept in memory: a slot built afresh for each on the stack is written
  // in pieces and read back whole, which makes the processor wait at every sector.
  static const Slot kFresh{};
  slots_.assign(sectors, kFresh);
  own_ = own_bytes;
  alike_ = alike;
  if (own_) bytes_.resize(std::size_t{sectors} * kSectorBytes);
}

bool SectorCopies::offer(unsigned s, const SectorCopy& copy) {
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

  const int rank = rank_of(copy);
  const int score = rank == 1 ? score_of(copy) : 0;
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

const char* SectorCopies::data(unsigned s) const {
  return slots_[s].data ? slots_[s].data : kZeroSector;
}

SectorState SectorCopies::state(unsigned s) const {
  const Slot& slot = slots_[s];
  if (!slot.seen) return SectorState::no_id_field;
  if (!slot.data) return SectorState::no_data_field;
  if (slot.cut) return SectorState::cut_short;
  if (slot.id_check == Check::bad) return SectorState::bad_id_check;
  if (slot.data_check == Check::bad) return SectorState::bad_data_check;
  if (slot.differ) return SectorState::copies_differ;
  if (slot.twice) return SectorState::twice;
  if (slot.elsewhere) return SectorState::elsewhere;
  if (slot.many_sources && slot.damaged_copy) return SectorState::twin_kept;
  return SectorState::good;
}

}  // namespace ti
