// SPDX-License-Identifier: MIT
#include "retrack/sector_map.h"

#include <initializer_list>
#include <string>

namespace ti {
namespace {

// Collects a sign for each sector and the names of damaged files as tracks are added, then prints
// a row per track and a line of totals. add appends and print looks up by track number, so clear
// must come before a new image, and add must run once per track in ascending order from 0. Both do
// nothing unless the map is wanted.
Bytes number(std::uint64_t n) { return std::to_string(n); }

}  // namespace

void SectorMap::clear() {
  signs_.clear();
  hurt_.clear();
  totals_ = {};
  later_ = 0;
}

void SectorMap::add(const TrackSectors& track, std::uint64_t t, const DamageNames& names,
                    const FluxTrackImage* flux) {
  if (!wanted_) return;
  Bytes hurt;
  for (unsigned s = 0; s < track.sector_count(); ++s) {
    // A sector found good in a later revolution still counts as good in totals_; later_ is a part
    // of that count, and just the sign changes to R.
    const bool later = flux && track.state(s) == SectorState::good && flux->turn_of(t, s) > 1;
    if (later) ++later_;
    ++totals_[static_cast<std::size_t>(track.state(s))];
    signs_ += later ? 'R' : map_sign(track.state(s));
    if (!is_damage(track.state(s))) continue;
    Bytes file = names.file_of(t, s);
    // The separators at both ends make this a match of whole names: with AB listed, A is still
    // added, but a second AB is not.
    if (file.empty() || (", " + hurt + ", ").find(", " + file + ", ") != Bytes::npos) continue;
    if (!hurt.empty()) hurt += ", ";
    hurt += file;
  }
  // Pushed even when empty, so that the index in hurt_ stays the track number.
  hurt_.push_back(std::move(hurt));
}

void SectorMap::print(Session& session, BytesView image, const TrackImageReader& reader,
                      const SectorImageOrder& order, unsigned per_track, bool flux) const {
  if (!wanted_) return;
  Console& console = session.console;
  console.print_line("  Sector map of " + Bytes(image) +
                     " (. good, X missing, S cut short, C bad check bytes, D twice,");
  console.print_line(Bytes("  F copies differ, T a twin kept, P from another place") +
                     (flux ? ", R good in a later revolution" : "") + "):");
  const std::uint64_t tracks = reader.track_count();
  // Stays at the track count when no track is on the second side, which makes all rows side 0.
  std::uint64_t first_of_side_1 = tracks;
  for (std::uint64_t t = 0; t < tracks; ++t)
    if (order.on_second_side(t)) {
      first_of_side_1 = t;
      break;
    }
  for (std::uint64_t t = 0; t < tracks; ++t) {
    bool side_1 = t >= first_of_side_1;
    Bytes label = number(t);
    label.insert(0, label.size() < 3 ? 3 - label.size() : 0, ' ');
    // With side 1 starting at track 40, track 45 is cylinder 5.
    Bytes cylinder = number(side_1 ? t - first_of_side_1 : t);
    cylinder.insert(0, cylinder.size() < 3 ? 3 - cylinder.size() : 0, ' ');
    // The signs lie in one string without gaps: at 9 per track, track 2 starts at index 18.
    // per_track must therefore equal the sector count of the tracks given to add.
    Bytes row = "  track " + label + "  side " + (side_1 ? "1" : "0") + " cylinder " +
                cylinder + "  " + signs_.substr(t * per_track, per_track);
    if (t < hurt_.size() && !hurt_[t].empty()) row += "  " + hurt_[t];
    console.print_line(row);
  }
  auto count = [&](std::initializer_list<SectorState> states) {
    std::uint64_t sum = 0;
    for (SectorState state : states) sum += totals_[static_cast<std::size_t>(state)];
    return sum;
  };
  Bytes line = "  " + number(tracks * per_track) + " sectors: " +
               number(count({SectorState::good})) + " good";
  if (later_) line += " (" + number(later_) + " of them in a later revolution)";
  struct Kind {
    std::initializer_list<SectorState> states;
    const char* name;
  };
  const Kind kinds[] = {
      {{SectorState::no_id_field, SectorState::no_data_field}, " missing"},
      {{SectorState::cut_short}, " cut short"},
      {{SectorState::bad_id_check, SectorState::bad_data_check}, " bad check bytes"},
      {{SectorState::twice}, " twice"},
      {{SectorState::copies_differ}, " with copies that differ"},
      {{SectorState::twin_kept}, " from a good twin"},
      {{SectorState::elsewhere}, " from another place"},
  };
  // Kinds with a count of zero are left out of the line.
  for (const Kind& kind : kinds)
    if (std::uint64_t n = count(kind.states)) line += ", " + number(n) + kind.name;
  console.print_line(line);
}

}  // namespace ti
