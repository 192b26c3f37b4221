// SPDX-License-Identifier: MIT
#include "disk/track_walk.h"

namespace ti {

void walk_tracks(TrackImageReader& reader, BytesView image, std::uint64_t tracks,
                 unsigned sectors_per_track, SectorImageOrder& order, DamageNames& names,
                 const TrackWalk& walk) {
  for (bool again = true; again;) {
    again = false;
    order = SectorImageOrder(tracks, reader.second_side());
    names.prepare(reader, order, sectors_per_track);
    each_layout_line(image, reader, walk.layout_line);
    for (std::uint64_t t = 0; t < tracks && !again; ++t) {
      if (walk.before_read) walk.before_read(t);
      const TrackSectors& track = reader.read_track(t);
      if (!reader.refused()) {
        walk.track(t, track);
        continue;
      }
      // The tracks before were clean and read where they lie; the image is read again,
      // surveyed, from its first track.
      if (walk.refused) walk.refused();
      reader.start_again();
      again = true;
    }
  }
}

}  // namespace ti
