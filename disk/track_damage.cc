// SPDX-License-Identifier: MIT
#include "disk/track_damage.h"

#include <charconv>

#include "disk/sector_layout.h"
#include "disk/track_sector_reader.h"

namespace ti {
namespace {

// Builds the text lines that report damage in a track image and, where the disk's file system can
// be read, names what the damaged sectors belong to. A DamageNames object is given its reader by
// prepare and filled by ensure; until that reading has given a usable disk, its lookups answer
// with nothing. The lookups go through sector_of, which turns a track and sector of the image into
// a sector number of the disk. The line builders take the names ready made and put them in
// brackets behind the words.
void append_number(Bytes& out, std::uint64_t n) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so the conversion cannot run
  // out of room. No terminating zero is written; the end pointer gives the length.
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

// Only the addresses are kept, so the reader and the order must outlive the lookups. The old
// contents of disk_ stay until the next ensure, but known_ being false keeps the lookups away from
// them.
void DamageNames::prepare(TrackImageReader& reader, const SectorImageOrder& order,
                          unsigned sectors_per_track) {
  reader_ = &reader;
  order_ = &order;
  sectors_per_track_ = sectors_per_track;
  read_ = false;
  known_ = false;
}

void DamageNames::ensure(std::optional<std::uint64_t> again) {
  if (read_ || !reader_) return;
  // Set before the reading, so that a disk found unusable is not read again for each further line;
  // only prepare allows another try.
  read_ = true;
  TrackImageSectorReader sectors(*reader_, *order_, sectors_per_track_);
  disk_.read(sectors);
  // Has to come after the file system is read, which goes through the same reader and would
  // displace the track again. It is done whether or not the disk turns out to be known.
  if (again) reader_->read_track(*again);
  BytesView vib = disk_.volume_block();
  // A disk without files has nothing for a line to name but free space.
  known_ = vib.size() == kSectorSize && disk_.index_sector().size() == kSectorSize &&
           volume_check(vib.substr(vib::volume_mark, vib::volume_mark_size)) &&
           !disk_.files().empty();
}

std::optional<unsigned> DamageNames::sector_of(std::uint64_t t, unsigned s) const {
  if (!known_ || !order_) return std::nullopt;
  // A track the second side's swap overwrote everywhere has no block, and so no disk sector. One
  // written to two blocks is looked up at the first of them.
  SectorImageOrder::Blocks blocks = order_->blocks_of_track(t);
  if (blocks.count == 0) return std::nullopt;
  // With 9 sectors per track and tracks 40 to 79 reversed, sector 3 of track 40 lies in block 79:
  // 79 * 9 + 3 = 714. s must be below sectors_per_track_, or the number would fall into the next
  // block.
  std::uint64_t n = blocks.block[0] * sectors_per_track_ + s;
  // The image can hold more tracks than the volume block counts sectors for; those have no entry
  // to look up.
  if (n >= disk_.total_sectors()) return std::nullopt;
  return static_cast<unsigned>(n);
}

Bytes DamageNames::what(std::uint64_t t, unsigned s) const {
  std::optional<unsigned> n = sector_of(t, s);
  return n ? describe_sector(disk_, *n) : Bytes();
}

Bytes DamageNames::file_of(std::uint64_t t, unsigned s) const {
  std::optional<unsigned> n = sector_of(t, s);
  if (!n) return {};
  const SectorClaim& claim = disk_.use(*n).first;
  // claim.file is used as an index into files() only for these two owners; any other owner gives
  // an empty name.
  if (claim.owner != SectorOwner::descriptor && claim.owner != SectorOwner::file_data) return {};
  return disk_.files()[claim.file].name;
}

Bytes DamageNames::files_of_tracks(std::uint64_t first, std::uint64_t end) const {
  if (!known_) return {};
  // One flag per file index, so a file spread over many sectors is named once, in the order its
  // first sector is met. Two files that share a name would still both be listed.
  std::vector<bool> named(disk_.files().size(), false);
  Bytes out;
  for (std::uint64_t t = first; t < end; ++t)
    for (unsigned s = 0; s < sectors_per_track_; ++s) {
      std::optional<unsigned> n = sector_of(t, s);
      if (!n) continue;
      const SectorClaim& claim = disk_.use(*n).first;
      if (claim.owner != SectorOwner::descriptor && claim.owner != SectorOwner::file_data)
        continue;
      // A file with an empty name is passed over, since it would leave a bare separator in the
      // list.
      if (named[claim.file] || disk_.files()[claim.file].name.empty()) continue;
      named[claim.file] = true;
      if (!out.empty()) out += ", ";
      out += disk_.files()[claim.file].name;
    }
  return out;
}

// The words come first because sector_damage_words empties line. names is only consulted here, so
// the caller must have called ensure beforehand for the brackets to appear.
DamageLine sector_damage(Bytes& line, BytesView image, const TrackSectors& track, unsigned s,
                         std::uint64_t t, const DamageNames& names) {
  DamageLine where = sector_damage_words(line, image, track, s, t);
  if (where != DamageLine::none && names.known()) {
    line += " (";
    line += names.what(t, s);
    line += ')';
  }
  return where;
}

DamageLine sector_damage_words(Bytes& line, BytesView image, const TrackSectors& track,
                               unsigned s, std::uint64_t t) {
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
    // no_id_field was answered before the switch. Naming these states instead of using a default
    // lets a compiler warn when a new state has no case.
    case SectorState::good:
    case SectorState::no_id_field:
    case SectorState::twin_kept:
    case SectorState::elsewhere:
      break;
  }
  return DamageLine::error_stream;
}

// tracks is the disk's own count, half of the image's: 40 gives "80 tracks holding 40".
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
  // The halving is exact, as the reader takes two sides from the ID fields only for an even count:
  // 80 tracks become two sides of 40.
  append_number(line, tracks / 2);
  line += " tracks, the volume block one side of ";
  append_number(line, tracks);
  line += ": read as two sides";
  return line;
}

// Where the sectors name several outside places, count covers them all, while cylinder and side
// are those of the first one noted.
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

Bytes cut_image_line(BytesView image, const CutImage& cut, std::uint64_t tracks,
                     const DamageNames& names) {
  Bytes line(image);
  line += ": the image ends at byte ";
  append_number(line, cut.end);
  line += cut.between_tracks ? ", after track " : ", inside track ";
  append_number(line, cut.last_track);
  line += ": the ";
  append_number(line, cut.sectors_left_out);
  line += cut.sectors_left_out == 1 ? " sector" : " sectors";
  line += " after it written as zeros";
  // The list starts behind last_track because the count covers whole tracks only: with 40 tracks
  // of 9 sectors and last_track 29, it is tracks 30 to 39, 90 sectors. Sectors lost inside
  // last_track are left to sector_damage.
  Bytes files = names.files_of_tracks(cut.last_track + 1, tracks);
  if (!files.empty()) line += " (" + files + ")";
  return line;
}

}  // namespace ti
