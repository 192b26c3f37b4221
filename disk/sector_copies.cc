// SPDX-License-Identifier: MIT
#include "disk/sector_copies.h"

#include <cstring>

namespace ti {
namespace {

const char kZeroSector[SectorCopies::kSectorBytes] = {};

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


void SectorCopies::start(unsigned sectors, bool own_bytes, Alike alike) {
  // Copied from one kept in memory: a slot built afresh for each on the stack is written
  // in pieces and read back whole, which makes the processor wait at every sector.
  static const Slot kFresh{};
  slots_.assign(sectors, kFresh);
  own_ = own_bytes;
  alike_ = alike;
  if (own_) bytes_.resize(std::size_t{sectors} * kSectorBytes);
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
