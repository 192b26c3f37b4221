// SPDX-License-Identifier: MIT
#pragma once
// The words for what a track image's reader found wrong, the same in both tools: retrack
// when it converts an image, unspool when it reads one directly.
//
// A sector that no ID field carries keeps the console line it always had,
// "  No sector 3 on track 7: written as zeros"; every other kind of damage is a line for
// the error stream, led by the image's name: "GAMES.DSK: sector 3 on track 7: bad check
// bytes in its data field, kept as read".
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "disk/file_system.h"
#include "disk/track_layout.h"
#include "disk/track_reader.h"

namespace ti {

// What each damaged sector hurts, where the disk's volume information block and file
// descriptor index can be read and name a file: the file system (file_system.h) read
// through the track reader when a line first needs it, so that a clean image costs no
// reading of its own.
class DamageNames {
 public:
  // Where the file system is read from: the laid-out reader, its tracks at order's
  // blocks. Forgets what was read before.
  void prepare(TrackImageReader& reader, const SectorImageOrder& order, unsigned sectors_per_track);
  // Reads the file system unless it was read already. Reading it takes the reader's
  // track buffer: the track the reader handed out last, again, is read again (the
  // reader's TrackSectors, the same object, then holds it once more).
  void ensure(std::optional<std::uint64_t> again);
  bool known() const { return known_; }
  // What sector s of track t (in the image's order) holds: "sector 3 of GAME", "the file
  // descriptor index", "free space"...; empty where the file system is not known.
  Bytes what(std::uint64_t t, unsigned s) const;
  // The TI name of the file sector s of track t belongs to (its data or descriptor), or
  // empty.
  Bytes file_of(std::uint64_t t, unsigned s) const;
  // The files of the sectors of tracks first to the last, each once, ", " between them.
  Bytes files_of_tracks(std::uint64_t first, std::uint64_t end) const;

 private:
  std::optional<unsigned> sector_of(std::uint64_t t, unsigned s) const;
  FileSystem disk_;
  TrackImageReader* reader_ = nullptr;
  const SectorImageOrder* order_ = nullptr;
  bool read_ = false;
  unsigned sectors_per_track_ = 0;
  bool known_ = false;
};

// Where the line of a damaged sector goes: nowhere for a good one.
enum class DamageLine { none, console, error_stream };

// Puts into line what to say of sector s of track t (in the image's order), emptied
// first. The caller keeps line from sector to sector, so that its storage serves them all:
// an image cut short early says something of every sector of every track after the cut.
// The words alone, without what the sector holds.
DamageLine sector_damage_words(Bytes& line, BytesView image, const TrackSectors& track,
                               unsigned s, std::uint64_t t);
// names, when known, adds what the sector holds: " (sector 3 of GAME)".
DamageLine sector_damage(Bytes& line, BytesView image, const TrackSectors& track, unsigned s,
                         std::uint64_t t, const DamageNames& names);

// Each damaged sector's line of track t (sectors of it, in the image's order), handed to
// say(line, on_console): both tools say them alike, on the console or the error stream.
// line is the caller's, kept from track to track for its storage.
template <class Say>
void each_damage_line(Bytes& line, BytesView image, const TrackSectors& track, unsigned sectors,
                      std::uint64_t t, const DamageNames& names, Say&& say) {
  for (unsigned s = 0; s < sectors; ++s) {
    DamageLine where = sector_damage(line, image, track, s, t, names);
    if (where != DamageLine::none) say(BytesView(line), where == DamageLine::console);
  }
}

// The error-stream line of a double-stepped image of 2 x tracks tracks.
Bytes double_stepped_line(BytesView image, std::uint64_t tracks);
// The line of a disk of tracks tracks on one side by its volume block that the ID fields
// put on two sides (TrackImageReader::sides_from_id_fields).
Bytes sides_from_id_fields_line(BytesView image, std::uint64_t tracks);
// The line of sectors whose ID fields name no place of the disk: damage.
Bytes outside_line(BytesView image, const OutsideSectors& outside);
// The one line of an image that ends inside the disk, with the files of the tracks it
// does not reach (names, when known): damage.
Bytes cut_image_line(BytesView image, const CutImage& cut, std::uint64_t tracks,
                     const DamageNames& names);

// What both tools say of an image's layout once it is laid out, before its tracks:
// say(line, damage) for each line, on the error stream.
template <class Say>
void each_layout_line(BytesView image, const TrackImageReader& reader, Say&& say) {
  if (reader.double_stepped()) say(double_stepped_line(image, reader.track_count()), false);
  if (reader.sides_from_id_fields())
    say(sides_from_id_fields_line(image, reader.track_count()), false);
  for (const OutsideSectors& outside : reader.outside()) say(outside_line(image, outside), true);
}

}  // namespace ti
