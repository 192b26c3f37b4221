// SPDX-License-Identifier: MIT
#include "disk/track_damage.h"

#include <string>

namespace ti {
namespace {

Bytes number(std::uint64_t n) { return std::to_string(n); }

}  // namespace

std::optional<SectorDamage> sector_damage(BytesView image, const TrackSectors& track, unsigned s,
                                          std::uint64_t t) {
  const Bytes where = "sector " + number(s) + " on track " + number(t);
  auto diagnostic = [&](const Bytes& what) {
    return SectorDamage{false, Bytes(image) + ": " + what};
  };
  switch (track.state(s)) {
    case SectorState::good:
      return std::nullopt;
    case SectorState::no_id_field:
      return SectorDamage{true, "  No sector " + number(s) + " on track " + number(t) +
                                    ": written as zeros"};
    case SectorState::no_data_field:
      return diagnostic("no data field for " + where + ": written as zeros");
    case SectorState::cut_short:
      return diagnostic(where + " cut short by the end of the image: the rest written as zeros");
    case SectorState::bad_id_check:
      return diagnostic(where + ": bad check bytes in its ID field, kept as read");
    case SectorState::bad_data_check:
      return diagnostic(where + ": bad check bytes in its data field, kept as read");
    case SectorState::twice:
      return diagnostic(where + " recorded twice: " +
                        (track.better_copy_kept(s) ? "the copy with good check bytes kept"
                                                   : "the later copy kept"));
  }
  return std::nullopt;
}

Bytes double_stepped_line(BytesView image, std::uint64_t tracks) {
  return Bytes(image) + ": double-stepped, " + number(2 * tracks) + " tracks holding " +
         number(tracks) + ": every other track converted";
}

}  // namespace ti
