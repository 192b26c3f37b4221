// SPDX-License-Identifier: MIT
#pragma once
// Every track of a laid-out track image once, in the image's order, as both tools read
// it: retrack converting it, unspool reading its damage before the files.
//
// An image of exactly the disk's tracks is read as it lies (track_reader.h); the first
// track that turns out otherwise is refused, and the reader starts again from track 0,
// the whole image surveyed. What follows from the layout (where each track goes in the
// sector image, where the file system is read from for the damage lines, the layout's
// own lines) is then taken anew, and the tracks are read again.
#include <cstdint>
#include <functional>

#include "base/bytes.h"
#include "disk/track_damage.h"
#include "disk/track_layout.h"
#include "disk/track_reader.h"

namespace ti {

struct TrackWalk {
  // Each line of the layout (track_damage.h's each_layout_line), whenever it is taken.
  std::function<void(BytesView line, bool damage)> layout_line;
  // Track t as read, its sectors valid until the reader reads again.
  std::function<void(std::uint64_t t, const TrackSectors& track)> track;
  // Optional: before track t is read, what still points into the reader's buffer may go.
  std::function<void(std::uint64_t t)> before_read;
  // Optional: a track was refused; before the reader starts again (which takes its
  // buffer), what points into the buffer goes, and what was gathered of the tracks
  // before is forgotten (they are read again).
  std::function<void()> refused;
};

// Reads tracks 0 to tracks - 1 of the laid-out reader. order and names are taken from the
// layout before the first track and again after each refusal: order where each track
// goes, names.prepare'd to read the file system through it.
void walk_tracks(TrackImageReader& reader, BytesView image, std::uint64_t tracks,
                 unsigned sectors_per_track, SectorImageOrder& order, DamageNames& names,
                 const TrackWalk& walk);

}  // namespace ti
