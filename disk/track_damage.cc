// SPDX-License-Identifier: MIT
#include "disk/track_damage.h"

#include <charconv>

namespace ti {
namespace {

void append_number(Bytes& out, std::uint64_t n) {
  char digits[20];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// "sector 3 on track 7"
void append_where(Bytes& out, unsigned s, std::uint64_t t) {
  out += "sector ";
  append_number(out, s);
  out += " on track ";
  append_number(out, t);
}

}  // namespace

DamageLine sector_damage(Bytes& line, BytesView image, const TrackSectors& track, unsigned s,
                         std::uint64_t t) {
  line.clear();
  const SectorState state = track.state(s);
  // A track the image does not reach is spoken for by the cut image's one line.
  if (!is_damage(state) || track.beyond_the_image()) return DamageLine::none;
  if (state == SectorState::no_id_field) {
    line += "  No ";
    append_where(line, s, t);
    line += ": written as zeros";
    return DamageLine::console;
  }
  line += image;
  line += ": ";
  switch (state) {
    case SectorState::no_data_field:
      line += "no data field for ";
      append_where(line, s, t);
      line += ": written as zeros";
      break;
    case SectorState::cut_short:
      append_where(line, s, t);
      line += track.ends_with_the_image() ? " cut short by the end of the image"
                                          : " cut short by the end of its track";
      line += ": the rest written as zeros";
      break;
    case SectorState::bad_id_check:
      append_where(line, s, t);
      line += ": bad check bytes in its ID field, kept as read";
      break;
    case SectorState::bad_data_check:
      append_where(line, s, t);
      line += ": bad check bytes in its data field, kept as read";
      break;
    case SectorState::twice:
      append_where(line, s, t);
      line += " recorded twice: ";
      line += track.better_copy_kept(s) ? "the copy with good check bytes kept"
                                        : "the later copy kept";
      break;
    case SectorState::copies_differ:
      append_where(line, s, t);
      line += ": two copies differ, the later kept";
      break;
    case SectorState::good:
    case SectorState::no_id_field:
    case SectorState::twin_kept:
    case SectorState::elsewhere:
      break;
  }
  return DamageLine::error_stream;
}

Bytes double_stepped_line(BytesView image, std::uint64_t tracks) {
  Bytes line(image);
  line += ": double-stepped, ";
  append_number(line, 2 * tracks);
  line += " tracks holding ";
  append_number(line, tracks);
  line += ": every other track converted";
  return line;
}

Bytes sides_from_id_fields_line(BytesView image, std::uint64_t tracks) {
  Bytes line(image);
  line += ": the ID fields give two sides of ";
  append_number(line, tracks / 2);
  line += " tracks, the volume block one side of ";
  append_number(line, tracks);
  line += ": read as two sides";
  return line;
}

Bytes outside_line(BytesView image, const OutsideSectors& outside) {
  Bytes line(image);
  line += ": ";
  append_number(line, outside.count);
  line += outside.count == 1 ? " sector" : " sectors";
  line += " on image track ";
  append_number(line, outside.image_track);
  line += outside.count == 1 ? " names" : " name";
  line += " cylinder ";
  append_number(line, outside.cylinder);
  line += " side ";
  append_number(line, outside.side);
  line += ", no place of the disk: left out";
  return line;
}

Bytes cut_image_line(BytesView image, const CutImage& cut) {
  Bytes line(image);
  line += ": the image ends at byte ";
  append_number(line, cut.end);
  line += cut.between_tracks ? ", after track " : ", inside track ";
  append_number(line, cut.last_track);
  line += ": the ";
  append_number(line, cut.sectors_left_out);
  line += cut.sectors_left_out == 1 ? " sector" : " sectors";
  line += " after it written as zeros";
  return line;
}

}  // namespace ti
