// SPDX-License-Identifier: MIT
// RETRACK on damaged track images. Each case breaks a disk built by the fixtures in one
// way; the sector image must hold every sector of the disk in its place and the damaged
// ones as the case says, with one line per damaged sector and the case's exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti::testing {
namespace {

constexpr std::size_t kSector = 256;
constexpr std::size_t kFmTrack = 3253;
constexpr std::size_t kMfmTrackLength = 6872;
constexpr int kExitDamage = 4;

struct Disk {
  unsigned total, per_track, tracks_per_side, sides;
  bool files = false;  // GAME in sectors 10-99 (descriptor 2), TOOLS in 200-299 (3)
  bool second_side_file = false;  // with files: WORK in sectors 400-449 (4)
};
constexpr Disk kSingleSided{360, 9, 40, 1};
constexpr Disk kDoubleSided9{720, 9, 40, 2};
constexpr Disk kDoubleSided18{1440, 18, 40, 2};
constexpr Disk kSingleSidedWithFiles{360, 9, 40, 1, true};
constexpr Disk kDoubleSidedWithFiles{720, 9, 40, 2, true, true};

const std::vector<unsigned> kFmInterleave = {0, 7, 5, 3, 1, 8, 6, 4, 2};
const std::vector<unsigned> kMfmInterleave = {0, 11, 4, 15, 8, 1, 12, 5, 16,
                                              9, 2,  13, 6, 17, 10, 3, 14, 7};
const TrackLayout kFm{Density::fm, CheckBytes::crc, kFmInterleave};
const TrackLayout kMfm{Density::mfm, CheckBytes::crc, kMfmInterleave};
// As floptool writes a 40-track disk for an 80-track drive: every track twice, F7 F7.
const TrackLayout kFmDoubleStepped{Density::fm, CheckBytes::pseudo, kFmInterleave, true};
const TrackLayout kMfmDoubleStepped{Density::mfm, CheckBytes::pseudo, kMfmInterleave, true};
const TrackLayout kFmDoubleSteppedCrc{Density::fm, CheckBytes::crc, {}, true};

// Every sector from 2 on distinct and led by its own number, so that a sector in the
// wrong place shows.
std::string disk_sectors(const Disk& d) {
  SectorImageBuilder disk(static_cast<std::uint16_t>(d.total), static_cast<std::uint8_t>(d.per_track));
  disk.tracks_per_side(static_cast<std::uint8_t>(d.tracks_per_side))
      .sides(static_cast<std::uint8_t>(d.sides));
  disk.sector_data(2, numbered_sector_data(d.total, 7));
  if (d.files) {
    disk.index_entry(2).index_entry(3);
    disk.descriptor(2, {.name = "GAME", .sectors_allocated = 90, .chain = {{10, 89}}});
    disk.descriptor(3, {.name = "TOOLS", .sectors_allocated = 100, .chain = {{200, 99}}});
  }
  if (d.second_side_file) {
    disk.index_entry(4);
    disk.descriptor(4, {.name = "WORK", .sectors_allocated = 50, .chain = {{400, 49}}});
  }
  return disk.build();
}

// A sector of the disk by its logical track. The lines name the track of the image it
// lies on: the second side comes in cylinder order, so that logical track 74 of a disk
// of 40 tracks a side is track 45 of the image.
struct Place {
  unsigned track, sector;
};

// Data without a mark value in it: a sector whose mark is gone is then scanned through as
// gap without finding marks that were never recorded.
const std::string kMarkFree(kSector, '\x55');

struct DamageCase {
  const char* name;
  Disk disk;
  TrackLayout layout;
  // The damage: on the sectors as they are laid down, and on the finished image's bytes.
  std::function<void(RecordedSector&, unsigned logical_track)> adjust;
  std::function<void(std::string& image)> after;
  std::vector<Place> zeros;  // sectors written as zeros
  std::string console;       // what follows the progress line on standard output
  std::string errors;        // the error stream
  int status;
  std::size_t kept_bytes = 0;  // zeros[0] cut short: how much of it is kept
  // The damage on the second recording of each track of a double-stepped layout.
  std::function<void(RecordedSector&, unsigned logical_track)> adjust_second{};
  // What the output holds other than the disk, besides zeros.
  std::function<void(std::string& expected)> expected_change{};
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

std::function<void(RecordedSector&, unsigned)> at(Place place,
                                                  std::function<void(RecordedSector&)> damage) {
  return [=](RecordedSector& s, unsigned track) {
    if (track == place.track && s.sector == place.sector) damage(s);
  };
}

std::string no_sector(unsigned sector, unsigned track) {
  return "  No sector " + std::to_string(sector) + " on track " + std::to_string(track) +
         ": written as zeros\r\n";
}

std::string diagnosed(const std::string& line) { return "retrack: DISK.DSK: " + line + "\n"; }

// A thousand gap bytes after track 10: the tracks from 11 on no longer lie at fixed
// places, and are told apart by their ID fields.
void shift_after_track_10(std::string& image) {
  image.insert(11 * kFmTrack, std::string(1000, '\xFF'));
}

// Cut inside track 20 of an FM disk, 1000 bytes in: its first three sectors as laid down
// (0, 7 and 5 in the interleave) are whole, the rest of the disk is not there.
std::vector<Place> lacking_after_the_cut() {
  std::vector<Place> places;
  for (unsigned s : {1u, 2u, 3u, 4u, 6u, 8u}) places.push_back({20, s});
  for (unsigned t = 21; t < 40; ++t)
    for (unsigned s = 0; s < 9; ++s) places.push_back({t, s});
  return places;
}
std::string lines_after_the_cut() {
  std::string lines;
  for (const Place& p : lacking_after_the_cut())
    if (p.track == 20) lines += no_sector(p.sector, p.track);
  return lines;
}
// Every sector of tracks first to end - 1.
std::vector<Place> tracks_from(unsigned first, unsigned per_track, unsigned end) {
  std::vector<Place> places;
  for (unsigned t = first; t < end; ++t)
    for (unsigned s = 0; s < per_track; ++s) places.push_back({t, s});
  return places;
}
std::string no_sectors_on(unsigned track, unsigned per_track) {
  std::string lines;
  for (unsigned s = 0; s < per_track; ++s) lines += no_sector(s, track);
  return lines;
}

// A double-stepped single-sided FM disk cut 1500 bytes into track 76 of the image, which
// holds track 38 of the disk: its first four sectors as laid down (0, 7, 5, 3) are whole,
// the fifth (1) is cut 117 bytes into its data field, and the rest of the disk is not
// there.
std::vector<Place> lacking_in_the_double_stepped_cut() {
  std::vector<Place> places{{38, 1}};
  for (unsigned s : {8u, 6u, 4u, 2u}) places.push_back({38, s});
  for (unsigned s = 0; s < 9; ++s) places.push_back({39, s});
  return places;
}
std::string lines_of_the_double_stepped_cut() {
  std::string lines;
  for (unsigned s : {2u, 4u, 6u, 8u}) lines += no_sector(s, 38);
  return lines;
}

// Sector 2 of tracks 5 and 6 (the last in the interleave) recorded again at the very end
// of its track, its first recording's marks wiped out, so that the track's end cuts the
// data field: 30 bytes in on track 5, right behind the data mark on track 6. Each keeps
// its own bytes, though the two tracks lie in the track buffer together.
std::function<void(RecordedSector&, unsigned)> wipe_sector_2_of_tracks_5_and_6() {
  return [](RecordedSector& s, unsigned track) {
    if ((track != 5 && track != 6) || s.sector != 2) return;
    s.data = kMarkFree;
    s.id_mark_byte = 0x00;
    s.data_mark_byte = 0x00;
  };
}
void cut_sector_2_by_the_ends_of_tracks_5_and_6(std::string& image) {
  const std::string sectors = disk_sectors(kSingleSided);
  for (unsigned track : {5u, 6u}) {
    std::string id = {'\xFE', static_cast<char>(track), 0, 2, 1};
    std::uint16_t crc = crc16_ccitt(id);
    id += static_cast<char>(crc >> 8);
    id += static_cast<char>(crc & 0xFF);
    const std::size_t kept = track == 5 ? 30 : 0;
    const std::string record = id + std::string(11, '\xFF') + std::string(6, '\0') + "\xFB" +
                               sectors.substr((track * 9 + 2) * kSector, kept);
    image.replace((track + 1) * kFmTrack - record.size(), record.size(), record);
  }
}

const std::string kDoubleStepped80 =
    diagnosed("double-stepped, 80 tracks holding 40: every other track converted");
const std::string kDoubleStepped160 =
    diagnosed("double-stepped, 160 tracks holding 80: every other track converted");

// One byte of the data field of sector 5 on disk track 1 changed.
void change_a_byte(RecordedSector& s, unsigned track) {
  if (track == 1 && s.sector == 5) s.data[100] = static_cast<char>(s.data[100] ^ 0x01);
}
void bad_data_check(RecordedSector& s, unsigned track) {
  if (track == 1 && s.sector == 5) s.data_check = std::array<std::uint8_t, 2>{0x12, 0x34};
}
std::function<void(std::string&)> byte_changed(const Disk& d) {
  return [d](std::string& expected) {
    std::size_t at = (std::size_t{1} * d.per_track + 5) * kSector + 100;
    expected[at] = static_cast<char>(expected[at] ^ 0x01);
  };
}

// The second track of every pair of a double-stepped image blank (gap bytes only), or
// noise with mark bytes among it.
std::function<void(std::string&)> every_second_track(std::size_t length, bool noise) {
  return [=](std::string& image) {
    for (std::size_t at = length; at < image.size(); at += 2 * length) {
      std::string track(length, length == kFmTrack ? '\xFF' : '\x4E');
      if (noise)
        for (std::size_t i = 0; i < length; ++i)
          track[i] = static_cast<char>(i % 7 == 0 ? 0xFE : i % 11 == 0 ? 0xFB : (i * 37) >> 3);
      image.replace(at, length, track);
    }
  };
}

// The first track of every pair of a double-stepped image blank (gap bytes only).
std::function<void(std::string&)> every_first_track_blank(std::size_t length) {
  return [=](std::string& image) {
    for (std::size_t at = 0; at < image.size(); at += 2 * length)
      image.replace(at, length, std::string(length, length == kFmTrack ? '\xFF' : '\x4E'));
  };
}
// ID fields that carry the disk's cylinder, as a 40-track drive writes them, on both
// recordings of each track (a single-sided disk: its logical track is its cylinder).
void cylinder_of_the_disk(RecordedSector& s, unsigned track) {
  s.track = static_cast<std::uint8_t>(track);
}

// One byte of sector 5's data field changed on every track: in the second copy, which is
// then kept, so that the output has it too.
void change_a_byte_on_every_track(RecordedSector& s, unsigned) {
  if (s.sector == 5) s.data[100] = static_cast<char>(s.data[100] ^ 0x01);
}
std::function<void(std::string&)> byte_changed_on_every_track(const Disk& d) {
  return [d](std::string& expected) {
    for (unsigned t = 0; t < d.total / d.per_track; ++t) {
      std::size_t at = (std::size_t{t} * d.per_track + 5) * kSector + 100;
      expected[at] = static_cast<char>(expected[at] ^ 0x01);
    }
  };
}
std::string copies_differ_on_every_track(unsigned tracks) {
  std::string lines;
  for (unsigned t = 0; t < tracks; ++t)
    lines += diagnosed("sector 5 on track " + std::to_string(t) + ": two copies differ, the later kept");
  return lines;
}

// Five of the nine sectors of track 3's second copy changed: that pair alone does not
// look like twins, but the image's other pairs do.
void change_five_sectors_of_track_3(RecordedSector& s, unsigned track) {
  if (track == 3 && s.sector < 5) s.data[100] = static_cast<char>(s.data[100] ^ 0x01);
}
void five_sectors_of_track_3_changed(std::string& expected) {
  for (unsigned s = 0; s < 5; ++s) {
    std::size_t at = (std::size_t{3} * 9 + s) * kSector + 100;
    expected[at] = static_cast<char>(expected[at] ^ 0x01);
  }
}
std::string copies_differ_on_track_3() {
  std::string lines;
  for (unsigned s = 0; s < 5; ++s)
    lines += diagnosed("sector " + std::to_string(s) + " on track 3: two copies differ, the later kept");
  return lines;
}

// Track 5 of the image holds track 4 again: a drive that did not step.
void repeat_track_4(std::string& image) {
  image.replace(5 * kFmTrack, kFmTrack, image.substr(4 * kFmTrack, kFmTrack));
}

// floptool's layout of a single-sided disk of 80 tracks (720 sectors): the disk laid out
// as 40 tracks on each of two sides, side 0's 40 cylinders followed by 40 blank ones.
constexpr Disk kSingleSided80{720, 9, 80, 1};
// adjust sees the sectors as that layout lays them down: logical track 40 is side 1's
// cylinder 39.
// Without the blank cylinders the image holds exactly the disk's 80 tracks: it is read
// as it lies until track 40 names side 1, and then again as two sides.
std::function<void(std::string&)> as_floptool_lays_out_80_tracks_on_one_side(
    SectorAdjuster adjust = {}, bool blank_cylinders = true) {
  return [adjust, blank_cylinders](std::string& image) {
    const TrackLayout layout{Density::fm, CheckBytes::pseudo, kFmInterleave};
    std::string sectors = disk_sectors(kSingleSided80);
    sectors[17] = 40;  // laid out as two sides of 40 tracks...
    sectors[18] = 2;
    image = track_image_from_sectors(sectors, layout, adjust);
    if (blank_cylinders) image.insert(40 * kFmTrack, std::string(40 * kFmTrack, '\xFF'));
    // ...with the volume block of the disk: 80 tracks, one side (F7 F7 checks nothing).
    const std::size_t vib = image.find('\xFB') + 1;
    image[vib + 17] = 80;
    image[vib + 18] = 1;
  };
}

// The lines of image tracks first to end - 1, each of whose ID fields name cylinder
// (track - cylinder_from) of side 1.
std::string side_1_outside(unsigned first, unsigned end, unsigned cylinder_from) {
  std::string lines;
  for (unsigned t = first; t < end; ++t)
    lines += diagnosed("9 sectors on image track " + std::to_string(t) + " name cylinder " +
                       std::to_string(t - cylinder_from) + " side 1, no place of the disk: left out");
  return lines;
}
std::string no_sectors_on_tracks(unsigned first, unsigned end, unsigned per_track) {
  std::string lines;
  for (unsigned t = first; t < end; ++t) lines += no_sectors_on(t, per_track);
  return lines;
}

std::vector<DamageCase> damage_cases() {
  return {
      {"MissingIdMark", kSingleSided, kFm,
       at({5, 3}, [](RecordedSector& s) { s.id_mark_byte = 0x00; }), {}, {{5, 3}},
       no_sector(3, 5), "", kExitDamage},
      {"MissingDataMark", kSingleSided, kFm,
       at({5, 3},
          [](RecordedSector& s) {
            s.data = kMarkFree;
            s.data_mark_byte = 0x00;
          }),
       {}, {{5, 3}}, "",
       diagnosed("no data field for sector 3 on track 5: written as zeros"), kExitDamage},
      {"DataMarkTurnedDeleted", kSingleSided, kFm,
       at({5, 3}, [](RecordedSector& s) { s.data_mark_byte = 0xF8; }), {}, {}, "",
       diagnosed("sector 3 on track 5: bad check bytes in its data field, kept as read"),
       kExitDamage},
      // Sector 4's ID field says 3, its data field's check bytes are wrong: the good
      // sector 3 is kept, and sector 4 is missing.
      {"SectorTwice", kSingleSided, kFm,
       at({5, 4},
          [](RecordedSector& s) {
            s.sector = 3;
            s.data_check = std::array<std::uint8_t, 2>{0x00, 0x00};
          }),
       {}, {{5, 4}}, no_sector(4, 5),
       diagnosed("sector 3 on track 5 recorded twice: the copy with good check bytes kept"),
       kExitDamage},
      {"WrongIdCheckBytes", kSingleSided, kFm,
       at({5, 3}, [](RecordedSector& s) { s.id_check = std::array<std::uint8_t, 2>{0x12, 0x34}; }),
       {}, {}, "", diagnosed("sector 3 on track 5: bad check bytes in its ID field, kept as read"),
       kExitDamage},
      // Its cylinder number is damaged too: an ID field that fails its check names no
      // place, and its sector stays where its track's other ID fields say.
      {"WrongIdCheckBytesAndCylinder", kSingleSided, kFm,
       at({5, 3},
          [](RecordedSector& s) {
            s.track = 0x99;
            s.id_check = std::array<std::uint8_t, 2>{0x12, 0x34};
          }),
       {}, {}, "", diagnosed("sector 3 on track 5: bad check bytes in its ID field, kept as read"),
       kExitDamage},
      {"WrongDataCheckBytesOnTheSecondSide", kDoubleSided18, kMfm,
       at({74, 3},
          [](RecordedSector& s) { s.data_check = std::array<std::uint8_t, 2>{0x12, 0x34}; }),
       {}, {}, "",
       diagnosed("sector 3 on track 45: bad check bytes in its data field, kept as read"),
       kExitDamage},
      {"MissingIdMarkOnTheSecondSide", kDoubleSided18, kMfm,
       at({74, 3}, [](RecordedSector& s) { s.id_mark_byte = 0x00; }), {}, {{74, 3}},
       no_sector(3, 45), "", kExitDamage},
      // F7 F7 is no check at all, among fields with real check bytes.
      {"PseudoCheckBytes", kSingleSided, kFm,
       [](RecordedSector& s, unsigned track) {
         if ((track + s.sector) % 3 == 0) s.id_check = std::array<std::uint8_t, 2>{0xF7, 0xF7};
         if ((track + s.sector) % 4 == 0) s.data_check = std::array<std::uint8_t, 2>{0xF7, 0xF7};
       },
       {}, {}, "", "", 0},
      {"IdFieldsAllSayTrackZero", kDoubleSided9, kFm,
       [](RecordedSector& s, unsigned) { s.track = s.side = 0; }, {}, {}, "", "", 0},
      {"TracksOfNoFixedLengthAllSayTrackZero", kSingleSided, kFm,
       [](RecordedSector& s, unsigned) { s.track = s.side = 0; }, shift_after_track_10, {}, "",
       "", 0},
      // Told apart by their ID fields, tracks still lose only what is damaged.
      {"MissingIdMarkInTracksOfNoFixedLength", kSingleSided, kFm,
       at({20, 3}, [](RecordedSector& s) { s.id_mark_byte = 0x00; }), shift_after_track_10,
       {{20, 3}}, no_sector(3, 20), "", kExitDamage},
      // The tracks the image does not reach are named in one line; the track it holds in
      // part keeps its lines.
      {"CutInsideTrack20", kSingleSided, kFm, {},
       [](std::string& image) { image.resize(20 * kFmTrack + 1000); }, lacking_after_the_cut(),
       lines_after_the_cut(),
       diagnosed("the image ends at byte 66060, inside track 20: the 171 sectors after it "
                 "written as zeros"),
       kExitDamage},
      {"CutBetweenTracks", kSingleSided, kFm, {},
       [](std::string& image) { image.resize(20 * kFmTrack); }, tracks_from(20, 9, 40), "",
       diagnosed("the image ends at byte 65060, after track 19: the 180 sectors after it "
                 "written as zeros"),
       kExitDamage},
      // The last data field of the disk (track 39, sector 2, the last in the interleave)
      // cut 100 bytes in: behind a 16-byte gap, 8 sectors of 334 bytes and 31 bytes of
      // sync, ID field, gap and data mark.
      {"CutInsideTheLastDataField", kSingleSided, kFm, {},
       [](std::string& image) { image.resize(39 * kFmTrack + 16 + 8 * 334 + 31 + 100); },
       {{39, 2}}, "",
       diagnosed("sector 2 on track 39 cut short by the end of the image: the rest written as "
                 "zeros"),
       kExitDamage, 100},
      {"DataFieldsCutByTheEndsOfTwoTracks", kSingleSided, kFm, wipe_sector_2_of_tracks_5_and_6(),
       cut_sector_2_by_the_ends_of_tracks_5_and_6, {{5, 2}, {6, 2}}, "",
       diagnosed("sector 2 on track 5 cut short by the end of its track: the rest written as "
                 "zeros") +
           diagnosed("sector 2 on track 6 cut short by the end of its track: the rest written "
                     "as zeros"),
       kExitDamage, 30},
      {"DoubleSteppedSingleSided", kSingleSided, kFmDoubleStepped, {}, {}, {}, "",
       kDoubleStepped80, 0},
      {"DoubleSteppedDoubleSided", kDoubleSided18, kMfmDoubleStepped, {}, {}, {}, "",
       kDoubleStepped160, 0},
      {"DoubleSteppedCutShort", kSingleSided, kFmDoubleStepped, {},
       [](std::string& image) { image.resize(76 * kFmTrack + 1500); },
       lacking_in_the_double_stepped_cut(), lines_of_the_double_stepped_cut(),
       kDoubleStepped80 +
           diagnosed("sector 1 on track 38 cut short by the end of the image: the rest "
                     "written as zeros") +
           diagnosed("the image ends at byte 248728, inside track 38: the 9 sectors after it "
                     "written as zeros"),
       kExitDamage, 117},
      {"DoubleSteppedWithCheckBytes", kDoubleSided9, kFmDoubleSteppedCrc, {}, {}, {}, "",
       kDoubleStepped160, 0},
      // Copies without a check that differ: the later is kept and named.
      {"DoubleSteppedFmByteChangedInTheFirstCopy", kSingleSided, kFmDoubleStepped,
       change_a_byte, {}, {}, "",
       kDoubleStepped80 + diagnosed("sector 5 on track 1: two copies differ, the later kept"),
       kExitDamage},
      {"DoubleSteppedMfmByteChangedInTheSecondCopy", kDoubleSided18, kMfmDoubleStepped, {}, {},
       {}, "",
       kDoubleStepped160 + diagnosed("sector 5 on track 1: two copies differ, the later kept"),
       kExitDamage, 0, change_a_byte, byte_changed(kDoubleSided18)},
      // A copy with good check bytes wins over a damaged one, in either order, unnamed.
      {"DoubleSteppedFirstCopyDamaged", kDoubleSided9, kFmDoubleSteppedCrc, bad_data_check, {},
       {}, "", kDoubleStepped160, 0},
      {"DoubleSteppedSecondCopyDamaged", kDoubleSided9, kFmDoubleSteppedCrc, {}, {}, {}, "",
       kDoubleStepped160, 0, 0, bad_data_check},
      {"DoubleSteppedBothCopiesDamaged", kDoubleSided9, kFmDoubleSteppedCrc, bad_data_check, {},
       {}, "",
       kDoubleStepped160 +
           diagnosed("sector 5 on track 1: bad check bytes in its data field, kept as read"),
       kExitDamage, 0, bad_data_check},
      {"DoubleSteppedMfmBlankBetween", kDoubleSided18, kMfmDoubleStepped, {},
       every_second_track(kMfmTrackLength, false), {}, "", kDoubleStepped160, 0},
      {"DoubleSteppedFmNoiseBetween", kSingleSided, kFmDoubleSteppedCrc, {},
       every_second_track(kFmTrack, true), {}, "", kDoubleStepped80, 0},
      // ID fields of the disk's cylinders, the first copy of each pair blank.
      {"DoubleSteppedDisksCylindersFirstCopiesBlank", kSingleSided, kFmDoubleSteppedCrc,
       cylinder_of_the_disk, every_first_track_blank(kFmTrack), {}, "", kDoubleStepped80, 0, 0,
       cylinder_of_the_disk},
      {"DoubleSteppedOnePairMostlyDiffers", kSingleSided, kFmDoubleStepped, {}, {}, {}, "",
       kDoubleStepped80 + copies_differ_on_track_3(), kExitDamage, 0,
       change_five_sectors_of_track_3, five_sectors_of_track_3_changed},
      // Copies that differ on every track but for one sector each: still twins.
      {"DoubleSteppedEveryTrackWithAByteChanged", kSingleSided, kFmDoubleStepped, {}, {}, {}, "",
       kDoubleStepped80 + copies_differ_on_every_track(40), kExitDamage, 0,
       change_a_byte_on_every_track, byte_changed_on_every_track(kSingleSided)},
      // Its ID fields say cylinder 4: its sectors go there, and track 5 is missing.
      {"TrackRepeatedFromTheCylinderBefore", kSingleSided, kFm, {}, repeat_track_4,
       tracks_from(5, 9, 6), no_sectors_on(5, 9), "", kExitDamage},
      {"IdFieldsOfASideTheVolumeBlockLacks", kSingleSided, kFm,
       [](RecordedSector& s, unsigned track) {
         if (track == 10) s.side = 1;
       },
       {}, tracks_from(10, 9, 11), no_sectors_on(10, 9),
       diagnosed("9 sectors on image track 10 name cylinder 10 side 1, no place of the disk: "
                 "left out"),
       kExitDamage},
      // Track 39's ID fields say cylinder 40, one past the disk's last.
      {"IdFieldsOfACylinderTheDiskLacks", kSingleSided, kFm,
       [](RecordedSector& s, unsigned track) {
         if (track == 39) s.track = 40;
       },
       {}, tracks_from(39, 9, 40), no_sectors_on(39, 9),
       diagnosed("9 sectors on image track 39 name cylinder 40 side 0, no place of the disk: "
                 "left out"),
       kExitDamage},
      // Each line names what its sector holds, where the disk's files can be read.
      {"LinesNameWhatTheSectorHolds", kSingleSidedWithFiles, kFm,
       [](RecordedSector& s, unsigned track) {
         const auto bad = std::array<std::uint8_t, 2>{0x12, 0x34};
         if (track == 0 && (s.sector == 1 || s.sector == 2)) s.data_check = bad;
         if (track == 1 && s.sector == 1) s.id_mark_byte = 0x00;
         if (track == 5 && s.sector == 3) s.data_check = bad;
         if (track == 39 && s.sector == 0) s.data_check = bad;
       },
       {}, {{1, 1}},
       "  No sector 1 on track 1: written as zeros (sector 0 of GAME)\r\n",
       diagnosed("sector 1 on track 0: bad check bytes in its data field, kept as read (the "
                 "file descriptor index)") +
           diagnosed("sector 2 on track 0: bad check bytes in its data field, kept as read (the "
                     "file descriptor record of GAME)") +
           diagnosed("sector 3 on track 5: bad check bytes in its data field, kept as read "
                     "(sector 38 of GAME)") +
           diagnosed("sector 0 on track 39: bad check bytes in its data field, kept as read "
                     "(free space)"),
       kExitDamage},
      // Logical track 44 (sectors 396-404) is side 1's cylinder 35, the image's track 75.
      {"LinesNameWhatTheSectorHoldsOnTheSecondSide", kDoubleSidedWithFiles, kFm,
       at({44, 4},
          [](RecordedSector& s) { s.data_check = std::array<std::uint8_t, 2>{0x12, 0x34}; }),
       {}, {}, "",
       diagnosed("sector 4 on track 75: bad check bytes in its data field, kept as read "
                 "(sector 0 of WORK)"),
       kExitDamage},
      {"CutNamesTheFilesOfTheTracksItDoesNotReach", kSingleSidedWithFiles, kFm, {},
       [](std::string& image) { image.resize(25 * kFmTrack); }, tracks_from(25, 9, 40), "",
       diagnosed("the image ends at byte 81325, after track 24: the 135 sectors after it "
                 "written as zeros (TOOLS)"),
       kExitDamage},
      // GAME ends on track 11, the last the image holds: only TOOLS is named.
      {"CutNamesNoFileOfTheLastTrackItHolds", kSingleSidedWithFiles, kFm, {},
       [](std::string& image) { image.resize(12 * kFmTrack); }, tracks_from(12, 9, 40), "",
       diagnosed("the image ends at byte 39036, after track 11: the 252 sectors after it "
                 "written as zeros (TOOLS)"),
       kExitDamage},
      {"FloptoolsLayoutOf80TracksOnOneSide", kSingleSided80, kFm, {},
       as_floptool_lays_out_80_tracks_on_one_side(), {}, "",
       diagnosed("the ID fields give two sides of 40 tracks, the volume block one side of 80: "
                 "read as two sides"),
       0},
      {"FloptoolsLayoutOf80TracksOnOneSideInTheDisksTracks", kSingleSided80, kFm, {},
       as_floptool_lays_out_80_tracks_on_one_side({}, false), {}, "",
       diagnosed("the ID fields give two sides of 40 tracks, the volume block one side of 80: "
                 "read as two sides"),
       0},
      // The last side-1 track names cylinder 40, which two sides of 40 tracks lack: the
      // ID fields cannot be reconciled with the volume block, and every side-1 track is
      // named and left out.
      {"FloptoolsLayoutWithACylinderBeyondHalfTheDisk", kSingleSided80, kFm, {},
       as_floptool_lays_out_80_tracks_on_one_side([](RecordedSector& s, unsigned track) {
         if (track == 40) s.track = 40;
       }),
       tracks_from(40, 9, 80), no_sectors_on_tracks(40, 80, 9),
       side_1_outside(80, 119, 80) +
           diagnosed("9 sectors on image track 119 name cylinder 40 side 1, no place of the "
                     "disk: left out"),
       kExitDamage},
      // Cut between two pairs of a double-stepped image: after the disk's track 29.
      {"DoubleSteppedCutBetweenTracks", kSingleSided, kFmDoubleStepped, {},
       [](std::string& image) { image.resize(60 * kFmTrack); }, tracks_from(30, 9, 40), "",
       kDoubleStepped80 +
           diagnosed("the image ends at byte 195180, after track 29: the 90 sectors after it "
                     "written as zeros"),
       kExitDamage},
  };
}

class DamagedTrackImageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedTrackImageTest, CostsOnlyTheDamagedSectors) {
  const DamageCase& c = GetParam();
  const std::string sectors = disk_sectors(c.disk);
  std::string image = track_image_from_sectors(sectors, c.layout, c.adjust, c.adjust_second);
  if (c.after) c.after(image);
  ScratchDir dir;
  write_file(dir / "DISK.DSK", image);

  ProgramResult result = run_program({retrack_binary(), {"disk"}, dir.path()});

  std::string expected = sectors;
  if (c.expected_change) c.expected_change(expected);
  for (const Place& p : c.zeros) {
    std::size_t at = (std::size_t{p.track} * c.disk.per_track + p.sector) * kSector;
    std::size_t kept = &p == &c.zeros.front() ? c.kept_bytes : 0;
    expected.replace(at + kept, kSector - kept, kSector - kept, '\0');
  }
  EXPECT_EQ(result.exit_status, c.status) << result.output << result.errors;
  const std::string progress = "Converting  DISK.DSK > DISK.V9\r\n";
  std::size_t from = result.output.find(progress);
  ASSERT_NE(from, std::string::npos) << result.output;
  EXPECT_EQ(result.output.substr(from + progress.size()), c.console);
  EXPECT_EQ(result.errors, c.errors);
  std::string output = read_file(dir / "DISK.V9");
  ASSERT_EQ(output.size(), expected.size());
  for (std::size_t at = 0; at < expected.size(); at += kSector)
    ASSERT_TRUE(output.compare(at, kSector, expected, at, kSector) == 0)
        << "sector " << at / kSector << " (track " << at / kSector / c.disk.per_track
        << ", sector " << at / kSector % c.disk.per_track << ") differs";
}

INSTANTIATE_TEST_SUITE_P(Images, DamagedTrackImageTest, ::testing::ValuesIn(damage_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The sector map: a row per track of the image, side 0 then side 1, a sign per sector,
// and the totals (a sector without an ID field and one without a data field are both
// missing; one recorded twice has a total of its own).
TEST(SectorMapTest, ShowsEachTrackAndTheTotals) {
  const std::string sectors = disk_sectors(kDoubleSided9);
  std::string image = track_image_from_sectors(sectors, kFm, [](RecordedSector& s, unsigned t) {
    if (t == 1 && s.sector == 2) s.id_mark_byte = 0x00;
    if (t == 1 && s.sector == 5) s.data_check = std::array<std::uint8_t, 2>{0, 0};
    if (t == 1 && s.sector == 4) {  // its ID field says 3: sector 3 twice, 4 missing
      s.sector = 3;
      s.data_check = std::array<std::uint8_t, 2>{0, 0};
    }
    if (t == 1 && s.sector == 7) {
      s.data = kMarkFree;
      s.data_mark_byte = 0x00;
    }
    if (t == 79 && s.sector == 8) s.id_check = std::array<std::uint8_t, 2>{0, 0};
  });
  // The same map whatever the conversion writes: a sector image, an HFE or a PC99 image.
  for (const char* to : {"--to=v9", "--to=hfe", "--to=pc99"}) {
    ScratchDir dir;
    write_file(dir / "DISK.DSK", image);

    ProgramResult result = run_program({retrack_binary(), {"--map", to, "disk"}, dir.path()});

    EXPECT_EQ(result.exit_status, kExitDamage) << to << "\n" << result.output;
    const std::string map =
        "  Sector map of DISK.DSK (. good, X missing, S cut short, C bad check bytes, D twice,\r\n"
        "  F copies differ, T a twin kept, P from another place):\r\n"
        "  track   0  side 0 cylinder   0  .........\r\n"
        "  track   1  side 0 cylinder   1  ..XDXC.X.\r\n";
    EXPECT_NE(result.output.find(no_sector(2, 1) + no_sector(4, 1) + map), std::string::npos)
        << to << "\n" << result.output;
    // Logical track 79 is side 1's cylinder 0, the image's track 40.
    EXPECT_NE(result.output.find("  track  39  side 0 cylinder  39  .........\r\n"
                                 "  track  40  side 1 cylinder   0  ........C\r\n"
                                 "  track  41  side 1 cylinder   1  .........\r\n"),
              std::string::npos)
        << to << "\n" << result.output;
    const std::string totals =
        "  track  79  side 1 cylinder  39  .........\r\n"
        "  720 sectors: 714 good, 3 missing, 2 bad check bytes, 1 twice\r\n";
    ASSERT_GE(result.output.size(), totals.size());
    EXPECT_EQ(result.output.substr(result.output.size() - totals.size()), totals) << to;
  }
}

// The copies of a double-stepped image in the map: copies without a check that differ,
// and a damaged copy whose twin is kept. Only the damage names the file it hurts: both
// sectors are GAME's, but the twin kept costs nothing.
TEST(SectorMapTest, ShowsHowCopiesWereWeighed) {
  const std::string sectors = disk_sectors(kSingleSidedWithFiles);
  std::string image = track_image_from_sectors(sectors, kFmDoubleStepped,
                                               [](RecordedSector& s, unsigned t) {
                                                 change_a_byte(s, t);
                                                 if (t == 2 && s.sector == 3)
                                                   s.data_check =
                                                       std::array<std::uint8_t, 2>{0x12, 0x34};
                                               });
  ScratchDir dir;
  write_file(dir / "DISK.DSK", image);

  ProgramResult result = run_program({retrack_binary(), {"-m", "disk"}, dir.path()});

  EXPECT_EQ(result.exit_status, kExitDamage) << result.output << result.errors;
  EXPECT_NE(result.output.find("  track   1  side 0 cylinder   1  .....F...  GAME\r\n"
                               "  track   2  side 0 cylinder   2  ...T.....\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find(
                "  360 sectors: 358 good, 1 with copies that differ, 1 from a good twin\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(read_file(dir / "DISK.V9"), sectors);
}

// Without the option there is no map, and an undamaged image shows nothing but its
// progress line with or without it.
TEST(SectorMapTest, OfAnUndamagedImageIsAllGood) {
  ScratchDir dir;
  write_file(dir / "DISK.DSK", track_image_from_sectors(disk_sectors(kSingleSided), kFm));

  ProgramResult plain = run_program({retrack_binary(), {"disk"}, dir.path()});
  ProgramResult mapped = run_program({retrack_binary(), {"-m", "disk"}, dir.path()});

  EXPECT_EQ(plain.exit_status, 0);
  EXPECT_EQ(mapped.exit_status, 0);
  EXPECT_EQ(plain.output.find("Sector map"), std::string::npos);
  EXPECT_NE(mapped.output.find("  track  39  side 0 cylinder  39  .........\r\n"
                               "  360 sectors: 360 good\r\n"),
            std::string::npos)
      << mapped.output;
}

}  // namespace
}  // namespace ti::testing

namespace ti::testing {
namespace {

// The sectors of a track are written at the place their ID fields name: track 5 of this
// image holds track 4 again (a drive that did not step), so the disk's track 5 is
// missing, in the sector map (its sectors named with GAME's, track 4 read from another
// place) and in what unspool makes of the image directly, as a catalogue or as files.
TEST(SectorPlaceTest, IsTheOneItsIdFieldNamesInBothTools) {
  const std::string sectors = disk_sectors(kSingleSidedWithFiles);
  std::string image = track_image_from_sectors(sectors, kFm);
  repeat_track_4(image);
  ScratchDir dir;
  write_file(dir / "DISK.DSK", image);
  std::string lines;
  for (unsigned s = 0; s < 9; ++s)
    lines += "  No sector " + std::to_string(s) + " on track 5: written as zeros (sector " +
             std::to_string(35 + s) + " of GAME)\r\n";

  ProgramResult converted = run_program({retrack_binary(), {"-m", "disk"}, dir.path()});
  ProgramResult listed = run_program({unspool_binary(), {"-l", "disk.dsk"}, dir.path()});
  ProgramResult unpacked = run_program({unspool_binary(), {"disk.dsk"}, dir.path()});

  EXPECT_EQ(converted.exit_status, kExitDamage) << converted.output << converted.errors;
  EXPECT_NE(converted.output.find(lines), std::string::npos) << converted.output;
  EXPECT_NE(converted.output.find("  track   4  side 0 cylinder   4  PPPPPPPPP\r\n"
                                  "  track   5  side 0 cylinder   5  XXXXXXXXX  GAME\r\n"),
            std::string::npos)
      << converted.output;
  EXPECT_NE(converted.output.find("  360 sectors: 342 good, 9 missing, 9 from another place\r\n"),
            std::string::npos)
      << converted.output;
  std::string expected = sectors;
  expected.replace(45 * kSector, 9 * kSector, 9 * kSector, '\0');
  EXPECT_EQ(read_file(dir / "DISK.V9"), expected);
  for (const ProgramResult* unspooled : {&listed, &unpacked}) {
    EXPECT_EQ(unspooled->exit_status, kExitDamage) << unspooled->output << unspooled->errors;
    EXPECT_NE(unspooled->output.find(lines), std::string::npos) << unspooled->output;
  }
  // GAME's data: the file header, then its sectors as the disk's sectors 10 to 99.
  const std::string game = read_file(dir / (std::string("DISK/") + "GAME"));
  ASSERT_EQ(game.size(), 128 + 90 * kSector);
  EXPECT_EQ(game.substr(128), expected.substr(10 * kSector, 90 * kSector));
}

// A single-stepped image cut short of the disk's own tracks is no double-stepped one,
// even where most of the disk is blank and so each pair of tracks holds alike sectors:
// the first pair holds the volume information block only once, and no ID field names a
// cylinder beyond the disk.
TEST(CutSingleSteppedImageTest, IsNotTakenForDoubleStepped) {
  for (const TrackLayout& layout : {kFm, TrackLayout{Density::fm, CheckBytes::crc, {}}}) {
    const std::string sectors = SectorImageBuilder(360, 9).build();
    std::string image = track_image_from_sectors(sectors, layout);
    image.resize(30 * kFmTrack);
    ScratchDir dir;
    write_file(dir / "DISK.DSK", image);

    ProgramResult result = run_program({retrack_binary(), {"disk"}, dir.path()});

    EXPECT_EQ(result.exit_status, kExitDamage) << result.errors;
    EXPECT_EQ(result.errors.find("double-stepped"), std::string::npos) << result.errors;
    const std::string output = read_file(dir / "DISK.V9");
    ASSERT_EQ(output.size(), sectors.size());
    EXPECT_TRUE(output.compare(0, 270 * kSector, sectors, 0, 270 * kSector) == 0)
        << "the 30 tracks of the image differ from the disk";
  }
}

}  // namespace
}  // namespace ti::testing
