// SPDX-License-Identifier: MIT
#pragma once
// The damage lines of a track read from a flux image: those of every track image
// (disk/track_damage.h), and for a sector that no turn of several read good, which
// turn's copy was kept: "GAMES.SCP: sector 3 on track 7: no revolution of 3 reads it
// good: the best copy kept, from revolution 2". Both tools say them alike.
#include <cstdint>

#include "base/bytes.h"
#include "disk/track_damage.h"
#include "disk/track_reader.h"
#include "flux/flux_track_image.h"

namespace ti {

// The line for sector s of track t, kept from turn `turn` of `turns`.
Bytes best_copy_line(BytesView image, unsigned s, std::uint64_t t, unsigned turn, unsigned turns);

// each_damage_line (each line naming what the sector holds, where names knows it), and
// after each damaged sector of a flux image of several turns that a turn holds, the line
// of the copy kept. flux: none for a track image.
template <class Say>
void each_track_damage_line(Bytes& line, BytesView image, const TrackSectors& track,
                            unsigned sectors, std::uint64_t t, const DamageNames& names,
                            const FluxTrackImage* flux, Say&& say) {
  for (unsigned s = 0; s < sectors; ++s) {
    DamageLine where = sector_damage(line, image, track, s, t, names);
    if (where == DamageLine::none) continue;
    say(BytesView(line), where == DamageLine::console);
    if (!flux || flux->turns() < 2) continue;
    if (unsigned turn = flux->turn_of(t, s))
      say(BytesView(best_copy_line(image, s, t, turn, flux->turns())), false);
  }
}

}  // namespace ti
