// SPDX-License-Identifier: MIT
// The check of a disk's file system: clean disks of every geometry give no finding, and
// each disk of the table, a clean one broken in one way, gives exactly its finding.
#include "disk/file_system_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/clean_disk.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/memory_sources.h"

namespace ti {
namespace {

using testing::SectorImageBuilder;

using testing::clean_disk;
using testing::Geometry;
using testing::put;
using testing::set_bit;

// Builds disk images in memory, has a FileSystem read them through a sector reader, and compares
// the text of the findings that check_file_system reports with an exact list. Clean images must
// give an empty list; a broken one starts as the same clean image and is damaged by its row before
// the reader is made. Because the lists are compared whole and in order, a row that moves data
// must also keep the bitmap and the counts in step, or a second finding would appear. Offsets into
// an image are counted in sectors of this size.
constexpr std::size_t kSector = 256;

// Gathers findings in the order they are reported, each turned into its text, so that a test can
// compare them with a list of strings.
class Findings : public FindingSink {
 public:
  void found(const CheckFinding& finding) override {
    lines.push_back(finding_line(finding));
    // Stays true once one finding has set it, whatever the later ones say.
    changes_contents = changes_contents || finding.changes_contents;
  }
  std::vector<std::string> lines;
  bool changes_contents = false;  // of any of them: unpacking says those
};

// The size is passed apart from the image, as the check compares it with the total the disk gives
// for itself. The findings are returned by value and outlive the reader and the disk made here.
Findings check(const std::string& image, std::uint64_t image_bytes) {
  BytesSectorReader reader(image);
  FileSystem disk;
  disk.read(reader);
  Findings findings;
  check_file_system(disk, image_bytes, findings);
  return findings;
}

std::vector<std::string> findings_of(const std::string& image, std::uint64_t image_bytes) {
  return check(image, image_bytes).lines;
}

// Takes one geometry for each test. The plain TEST further down shares the suite's name but not
// this fixture; GoogleTest puts the instantiation's prefix before the name of the parameterized
// suite, so the two stay apart.
class CleanDiskTest : public ::testing::TestWithParam<Geometry> {};

TEST_P(CleanDiskTest, GivesNoFinding) {
  std::string image = clean_disk(GetParam());
  EXPECT_EQ(findings_of(image, image.size()), std::vector<std::string>{});
}

// The geometry's name becomes part of the test's name, so it must be unique in the list and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Geometries, CleanDiskTest, ::testing::ValuesIn(testing::kGeometries),
                         [](const ::testing::TestParamInfo<Geometry>& row) { return row.param.name; });

// What TI controllers and the common tools write is no finding.
TEST(CleanDiskTest, WhatTheCommonToolsWriteIsNoFinding) {
  std::string image = clean_disk(testing::kGeometries[0]);
  put(image, 10, 16, "\x28");  // C, fixed records, with an end-of-file offset
  // All three left 0 count as not given. A single 0 is different: 0 sides beside 40 tracks is a
  // finding, as the row NoSides shows.
  put(image, 0, 17, std::string(3, '\0'));  // tracks, sides, density left 0
  EXPECT_EQ(findings_of(image, image.size()), std::vector<std::string>{});
  // DIS/FIX 1 with 0 records a sector; DIS/VAR 255 with 0 records a sector.
  std::string ones = clean_disk(testing::kGeometries[0]);
  // Bytes 13 to 17 in one go: 0 records a sector, 2 sectors (high byte first), end-of-file offset
  // 0, record length 1. A sector holds 256 such records, one more than a byte can say. The length
  // 5 is passed because a plain literal would end at its first zero byte.
  put(ones, 10, 13, std::string("\x00\x00\x02\x00\x01", 5));
  put(ones, 6, 13, std::string("\x00", 1));
  put(ones, 6, 17, "\xFF");
  EXPECT_EQ(findings_of(ones, ones.size()), std::vector<std::string>{});
  // 10 sectors a track are double density's least, 36 tracks of them the 360; C's
  // two sectors full, with 6 records of 80 bytes.
  std::string edges = clean_disk(testing::kGeometries[0]);
  put(edges, 0, 12, "\x0a");
  put(edges, 0, 17, "\x24\x01\x02");
  // This count has its low byte first, so 06 00 is 6, unlike the sector count at byte 14, where 00
  // 02 is 2.
  put(edges, 10, 18, std::string("\x06\x00", 2));
  EXPECT_EQ(findings_of(edges, edges.size()), std::vector<std::string>{});
}

// One row of the table: a way to damage the clean disk and all that the check must then say. The
// last two members have defaults, so most rows stop after their findings.
struct BrokenDisk {
  std::string name;
  // Gets a fresh clean image and may patch, shorten, lengthen or wholly replace it.
  std::function<void(std::string& image)> damage;
  std::vector<std::string> findings;
  // Whether at least one of the expected findings changes contents; in this table that goes with
  // chains that overlap something or run past the disk.
  bool changes_contents = false;
  std::set<std::uint32_t> unreadable{};  // sectors the reader cannot give, as a track image's
};

// A sector image whose reader cannot read some sectors, as a track image's damaged ones.
class DamagedReader : public SectorReader {
 public:
  DamagedReader(BytesView image, const std::set<std::uint32_t>& unreadable)
      : image_(image), unreadable_(unreadable) {}
  // Returns 0 bytes for a listed sector and leaves out untouched; other sectors, those past the
  // image's end included, are left to the plain reader.
  std::size_t read_sector(std::uint32_t n, char* out) override {
    return unreadable_.count(n) ? 0 : image_.read_sector(n, out);
  }

 private:
  BytesSectorReader image_;
  // A reference, not a copy: the set must outlive the reader. In the test it belongs to the row,
  // which does.
  const std::set<std::uint32_t>& unreadable_;
};

// 128 files of no sectors, F000 to F127: the index holds no end mark.
std::string index_without_end_mark() {
  // 128 entries of 2 bytes fill the 256 bytes of the index sector, which leaves no room for the
  // zero entry that would end it.
  SectorImageBuilder disk(360, 9);
  disk.tracks_per_side(40).sides(1).patch(19, "\x01");
  for (unsigned k = 0; k < 128; ++k) {
    // Counting from 1000 keeps the leading zeros: 1007 becomes F007. The names then sort in the
    // order of their numbers, and the index gives no finding about its order.
    std::string name = std::to_string(1000 + k);
    name[0] = 'F';
    disk.descriptor(2 + k, {.name = name, .status_flags = testing::file_flags::program});
    disk.index_entry(static_cast<std::uint16_t>(2 + k));
  }
  std::string image = disk.build();
  // Sectors 0 to 129 are in use: the volume information block, the index and 128 descriptors.
  for (unsigned s = 0; s < 130; ++s) set_bit(image, s, true);
  // The bits past the disk's last sector are marked too, up to the end of the bitmap: 1600 bits,
  // or 200 bytes.
  for (unsigned s = 360; s < 1600; ++s) set_bit(image, s, true);
  return image;
}

// Each run is the first disk sector and the highest file sector it reaches, counted from 0 over
// the whole file, not a length. {{4, 1}, {8, 2}} thus puts file sectors 0-1 on sectors 4-5 and
// file sector 2 on sector 8. The three zero bytes end the chain, whatever the old one left behind
// it.
std::string chain(std::initializer_list<testing::ChainRun> runs) {
  std::string out;
  for (const auto& run : runs) out += testing::chain_entry_bytes(run);
  return out + std::string(3, '\0');
}

// Replaces the whole index. Entries are stored high byte first, so 400 becomes 01 90, and the zero
// filling both wipes the old entries and serves as the end mark. A list must stay below 128
// entries to keep that mark.
void set_index(std::string& image, std::initializer_list<std::uint16_t> entries) {
  std::string bytes;
  for (std::uint16_t entry : entries) bytes += {static_cast<char>(entry >> 8), static_cast<char>(entry)};
  bytes.resize(kSector, '\0');
  put(image, 1, 0, bytes);
}

class BrokenDiskTest : public ::testing::TestWithParam<BrokenDisk> {};

// Does the steps of check() itself, because the reader must be one that can refuse sectors.
TEST_P(BrokenDiskTest, GivesExactlyItsFinding) {
  const BrokenDisk& c = GetParam();
  // The rows count on this layout: 360 sectors, 40 tracks of 9 on one side, the index in sector 1.
  // A has its descriptor in sector 2 and data in 4-5, B in 6 and 8-9, C in 10 and 12-13. A is a
  // program, B has variable records of 10 bytes, C fixed records of 80. Sectors 3, 7 and 11 are
  // free, as is everything from 14 on.
  std::string image = clean_disk(testing::kGeometries[0]);
  // Damage comes before the reader is made, since it may resize or replace the string that the
  // reader reads from.
  c.damage(image);
  DamagedReader reader(image, c.unreadable);
  FileSystem disk;
  disk.read(reader);
  Findings findings;
  // The size is taken after the damage, so a row that cuts or lengthens the image is seen to
  // disagree with the disk's total.
  check_file_system(disk, image.size(), findings);
  EXPECT_EQ(findings.lines, c.findings);
  EXPECT_EQ(findings.changes_contents, c.changes_contents);
}

// Offsets the rows patch in sector 0: 0 name, 12 sectors a track, 13 volume mark, 17 tracks, 18
// sides, 19 density. In a descriptor: 0 name, 12 status flags, 13 records a sector, 14 sectors
// allocated (high byte first), 17 record length, 18 level-3 count (low byte first), 28 data chain.
// For C that count is records, 4 on the clean disk; for B it is sectors in use, 2. The row's name
// becomes the test's name, so it must be unique and without blanks.
INSTANTIATE_TEST_SUITE_P(
    Findings, BrokenDiskTest,
    ::testing::Values(
        BrokenDisk{"VolumeName", [](std::string& d) { put(d, 0, 0, "NO.NAME   "); },
                   {"sector 0: the volume name \"NO.NAME\" is not a TI name"}},
        BrokenDisk{"VolumeNameOfBlanks", [](std::string& d) { put(d, 0, 0, std::string(10, ' ')); },
                   {"sector 0: the volume name \"\" is not a TI name"}},
        BrokenDisk{"TotalAgainstImage", [](std::string& d) { d.resize(350 * kSector); },
                   {"sector 0: the volume information block gives 360 sectors, the image "
                    "holds 350 sectors"}},
        BrokenDisk{"ImageLongerThanItsTotal", [](std::string& d) { d += 'x'; },
                   {"sector 0: the volume information block gives 360 sectors, the image "
                    "holds 92161 bytes"}},
        BrokenDisk{"TracksAndSides", [](std::string& d) { put(d, 0, 17, "\x23"); },
                   {"sector 0: 35 tracks of 9 sectors on 1 side make 315 sectors, the volume "
                    "information block gives 360"}},
        BrokenDisk{"NoSides", [](std::string& d) { put(d, 0, 18, std::string(1, '\0')); },
                   {"sector 0: 40 tracks of 9 sectors on 0 sides make 0 sectors, the volume "
                    "information block gives 360"}},
        // Bytes 17-19 left 0: the total must still be whole tracks.
        BrokenDisk{"NoWholeTracks",
                   [](std::string& d) {
                     // 360 is 51 tracks of 7 sectors and 3 sectors over.
                     put(d, 0, 12, "\x07");
                     put(d, 0, 17, std::string(3, '\0'));
                   },
                   {"sector 0: the total of 360 sectors is no whole number of tracks of 7 "
                    "sectors"}},
        BrokenDisk{"Density", [](std::string& d) { put(d, 0, 19, "\x02"); },
                   {"sector 0: 9 sectors a track do not go with double density"}},
        BrokenDisk{"VolumeMark", [](std::string& d) { put(d, 0, 13, "dsk"); },
                   {"sector 0: the volume mark is \"dsk\", not \"DSK\""}},
        BrokenDisk{"VolumeMarkOfItsLastLetter", [](std::string& d) { put(d, 0, 13, "DSk"); },
                   {"sector 0: the volume mark is \"DSk\", not \"DSK\""}},
        BrokenDisk{"InUseMarkedFree", [](std::string& d) { set_bit(d, 6, false); },
                   {"sector 6: the file descriptor record of B, in use, is marked free in "
                    "the bitmap"}},
        BrokenDisk{"DataMarkedFree",
                   [](std::string& d) {
                     // Both of C's data sectors are freed, and the neighbours are reported as one
                     // range in one finding.
                     set_bit(d, 12, false);
                     set_bit(d, 13, false);
                   },
                   {"sectors 12-13: sectors 0-1 of C, in use, are marked free in the bitmap"}},
        BrokenDisk{"MarkedButUnused",
                   [](std::string& d) {
                     // A run of three and a lone sector: the finding lists ranges, but its count
                     // is of sectors, 3 + 1 = 4.
                     for (unsigned s : {100, 101, 102, 200}) set_bit(d, s, true);
                   },
                   {"sectors 100-102, 200: 4 sectors marked in use in the bitmap that nothing "
                    "uses"}},
        // Next to a sector in use, and the disk's last.
        BrokenDisk{"MarkedButUnusedAtTheEdges",
                   [](std::string& d) {
                     // Sector 3 lies between A's descriptor and A's data; 359 is the last of 360,
                     // so a range still open at the disk's end must be reported too.
                     for (unsigned s : {3, 359}) set_bit(d, s, true);
                   },
                   {"sectors 3, 359: 2 sectors marked in use in the bitmap that nothing uses"}},
        BrokenDisk{"OneMarkedButUnused", [](std::string& d) { set_bit(d, 7, true); },
                   {"sector 7: 1 sector marked in use in the bitmap that nothing uses"}},
        // On a disk of 2880 sectors a bit stands for two: sector 13 is C's data sector 12's
        // partner, and the bit says both.
        BrokenDisk{"BitOfTwoSectorsHalfUsed",
                   [](std::string& d) {
                     // 2880 sectors are more than the bitmap's 1600 bits, hence two sectors to a
                     // bit. The damage swaps the whole image for one of this size and then
                     // shortens C in it.
                     d = clean_disk(testing::kGeometries[5]);
                     put(d, 10, 14, std::string("\x00\x01", 2));
                     // One sector holds 3 records of 80 bytes, so the count is lowered to 3 to fit
                     // the shortened file.
                     put(d, 10, 18, std::string("\x03\x00", 2));
                     put(d, 10, 28, chain({{12, 0}}));
                   },
                   {}},
        BrokenDisk{"IndexOutOfOrder", [](std::string& d) { set_index(d, {6, 2, 10}); },
                   {"sector 1: the file descriptor index is not sorted by name: B stands "
                    "before A"}},
        BrokenDisk{"TwoOfOneName", [](std::string& d) { put(d, 10, 0, "B         "); },
                   {"sectors 6, 10: two files of the name B in the file descriptor index"}},
        BrokenDisk{"ThreeOfOneName",
                   [](std::string& d) {
                     // With all three files named A, the later two are each paired with the first:
                     // 2 with 6 and 2 with 10, and no third finding for 6 with 10.
                     put(d, 6, 0, "A         ");
                     put(d, 10, 0, "A         ");
                   },
                   {"sectors 2, 6: two files of the name A in the file descriptor index",
                    "sectors 2, 10: two files of the name A in the file descriptor index"}},
        BrokenDisk{"OneSectorTwice", [](std::string& d) { set_index(d, {2, 2, 6, 10}); },
                   {"sector 1: entry 2 of the file descriptor index names sector 2 again, as "
                    "entry 1 does"}},
        // The file that both entries name is checked once.
        BrokenDisk{"OneSectorTwiceOfABrokenFile",
                   [](std::string& d) {
                     set_index(d, {2, 2, 6, 10});
                     // 0x81 is the 129 of the message. Two entries lead to this descriptor, yet
                     // its finding is expected once.
                     put(d, 2, 12, "\x81");
                   },
                   {"sector 1: entry 2 of the file descriptor index names sector 2 again, as "
                    "entry 1 does",
                    "sector 2: A: the status flags 129 give no known type of file"}},
        BrokenDisk{"EntryBeyondTheDisk", [](std::string& d) { set_index(d, {2, 6, 10, 400}); },
                   {"sector 400: entry 4 of the file descriptor index names sector 400, beyond "
                    "the disk's 360 sectors"}},
        BrokenDisk{"EntryAtTheDisksEnd", [](std::string& d) { set_index(d, {2, 6, 10, 360}); },
                   {"sector 360: entry 4 of the file descriptor index names sector 360, beyond "
                    "the disk's 360 sectors"}},
        // D's descriptor, the disk's last sector, lacks its last byte: its chain is not
        // known, so the sectors marked for it are not taken for unused.
        BrokenDisk{"DescriptorCutShort",
                   [](std::string& d) {
                     // D starts as a copy of C's descriptor, so changing the first letter is
                     // enough to rename it; the rest of the name is blanks already.
                     d.replace(359 * kSector, kSector, d.substr(10 * kSector, kSector));
                     put(d, 359, 0, "D");
                     set_index(d, {2, 6, 10, 359});
                     // No file holds 300 and 301. They would be reported as marked but unused if
                     // the check did not hold back while a chain is unknown.
                     for (unsigned s : {300, 301, 359}) set_bit(d, s, true);
                     // Must come last: replacing a sector that is one byte short with 256 bytes
                     // would bring the image back to its full length.
                     d.pop_back();
                   },
                   {"sector 0: the volume information block gives 360 sectors, the image "
                    "holds 92159 bytes",
                    "sector 359: the image ends inside the file descriptor record of D"}},
        BrokenDisk{"FileName", [](std::string& d) { put(d, 10, 0, "C D       "); },
                   {"sector 10: the file name \"C D\" is not a TI name"}},
        BrokenDisk{"FileNameEndingInADot", [](std::string& d) { put(d, 10, 0, "C.        "); },
                   {"sector 10: the file name \"C.\" is not a TI name"}},
        BrokenDisk{"UnknownType", [](std::string& d) { put(d, 2, 12, "\x81"); },
                   {"sector 2: A: the status flags 129 give no known type of file"}},
        BrokenDisk{"ReservedFlag", [](std::string& d) { put(d, 2, 12, "\x21"); },
                   {"sector 2: A: the status flags 33 give no known type of file"}},
        BrokenDisk{"RecordsPerSector", [](std::string& d) { put(d, 10, 13, "\x05"); },
                   {"sector 10: C: 5 records a sector, where 3 of 80 bytes fit"}},
        // Its 2 sectors of 5 records hold its 8: only the records a sector are wrong.
        BrokenDisk{"RecordsPerSectorAndTheirCount",
                   [](std::string& d) {
                     // At the 3 records that fit, 2 sectors would hold 6 and the count of 8 would
                     // be too high as well. That no such finding is expected shows that the count
                     // is measured by the 5 the descriptor gives, 2 * 5 = 10.
                     put(d, 10, 13, "\x05");
                     put(d, 10, 18, std::string("\x08\x00", 2));
                   },
                   {"sector 10: C: 5 records a sector, where 3 of 80 bytes fit"}},
        BrokenDisk{"VariableRecordsPerSector",
                   [](std::string& d) {
                     // A variable record takes one length byte more than its data: 256 / (10 + 1)
                     // gives the 23 of the message.
                     put(d, 6, 13, "\x1e");
                     put(d, 6, 17, "\x0a");
                   },
                   {"sector 6: B: 30 records a sector, where 23 of 10 bytes fit"}},
        // 0 records a sector is for DIS/FIX 1 alone.
        BrokenDisk{"VariableOfOneByte",
                   [](std::string& d) {
                     // By the same reckoning, 256 / (1 + 1) = 128.
                     put(d, 6, 13, std::string(1, '\0'));
                     put(d, 6, 17, "\x01");
                   },
                   {"sector 6: B: 0 records a sector, where 128 of 1 bytes fit"}},
        BrokenDisk{"SectorsAllocated", [](std::string& d) { put(d, 6, 14, std::string("\x00\x03", 2)); },
                   {"sector 6: B: its file descriptor record gives 3 sectors, its data chain "
                    "holds 2"}},
        BrokenDisk{"SectorsAllocatedBelowTheChain",
                   [](std::string& d) { put(d, 2, 14, std::string("\x00\x01", 2)); },
                   {"sector 2: A: its file descriptor record gives 1 sector, its data chain "
                    "holds 2"}},
        BrokenDisk{"Level3Records", [](std::string& d) { put(d, 10, 18, std::string("\x64\x00", 2)); },
                   {"sector 10: C: 100 records, where its 2 sectors hold 6"}},
        BrokenDisk{"Level3RecordsOfOneSector",
                   [](std::string& d) {
                     // C shrinks to one sector while its count stays at 4, one more than the 3
                     // records that sector holds.
                     put(d, 10, 14, std::string("\x00\x01", 2));
                     put(d, 10, 28, chain({{12, 0}}));
                     // Sector 13 no longer belongs to C; left marked, it would give a finding of
                     // its own.
                     set_bit(d, 13, false);
                   },
                   {"sector 10: C: 4 records, where its 1 sector holds 3"}},
        BrokenDisk{"VariableSectorsInUse", [](std::string& d) { put(d, 6, 18, std::string("\x03\x00", 2)); },
                   {"sector 6: B: the level-3 count gives 3 sectors in use, of 2 sectors"}},
        BrokenDisk{"VariableSectorsInUseOfOneSector",
                   [](std::string& d) { put(d, 6, 14, std::string("\x00\x01", 2)); },
                   {"sector 6: B: the level-3 count gives 2 sectors in use, of 1 sector",
                    "sector 6: B: its file descriptor record gives 1 sector, its data chain "
                    "holds 2"}},
        BrokenDisk{"ChainPastTheDisk",
                   [](std::string& d) {
                     // Two sectors from 359 on are 359 and 360, and 360 is the first one beyond
                     // the disk.
                     put(d, 2, 28, chain({{359, 1}}));
                     // The bitmap follows the move: A's old sectors 4 and 5 are freed and 359 is
                     // marked, which leaves the overrun as the only finding.
                     set_bit(d, 4, false);
                     set_bit(d, 5, false);
                     set_bit(d, 359, true);
                   },
                   {"sector 360: A: its data chain runs past the disk's 360 sectors"},
                   true},
        BrokenDisk{"ChainGoingBack", [](std::string& d) { put(d, 2, 28, chain({{4, 1}, {4, 0}})); },
                   {"sector 2: A: 1 entry of its data chain goes back below the file sectors "
                    "before it and holds nothing"}},
        // An entry whose highest file sector is the one before it holds none either.
        BrokenDisk{"ChainEntriesOfNoSectors",
                   [](std::string& d) { put(d, 2, 28, chain({{4, 1}, {6, 1}, {7, 0}})); },
                   {"sector 2: A: 2 entries of its data chain go back below the file sectors "
                    "before them and hold nothing"}},
        BrokenDisk{"SharedByTwoFiles",
                   [](std::string& d) {
                     // C now points at B's data. Its own sectors 12-13 are freed so that only the
                     // sharing is reported.
                     put(d, 10, 28, chain({{8, 1}}));
                     set_bit(d, 12, false);
                     set_bit(d, 13, false);
                   },
                   {"sectors 8-9: claimed by sectors 0-1 of B and sectors 0-1 of C"},
                   true},
        BrokenDisk{"ThreeSectorsSharedByTwoFiles",
                   [](std::string& d) {
                     // B and C both get three sectors, 7 to 9, with their allocated counts raised
                     // to match. Three shared neighbours still make one finding.
                     for (unsigned s : {6u, 10u}) {
                       put(d, s, 14, std::string("\x00\x03", 2));
                       put(d, s, 28, chain({{7, 2}}));
                     }
                     // Sector 7 is free on the clean disk, so it has to be marked now that files
                     // use it.
                     set_bit(d, 7, true);
                     set_bit(d, 12, false);
                     set_bit(d, 13, false);
                   },
                   {"sectors 7-9: claimed by sectors 0-2 of B and sectors 0-2 of C"},
                   true},
        // Sector 8: A's sector 2, B's sector 0 and C's sector 0.
        BrokenDisk{"ClaimedThrice",
                   [](std::string& d) {
                     // A grows to three sectors to reach sector 8, and its allocated count must
                     // say so.
                     put(d, 2, 14, std::string("\x00\x03", 2));
                     put(d, 2, 28, chain({{4, 1}, {8, 2}}));
                     // C takes B's sectors 8-9. Sector 8 then has three claims, of which the
                     // message names two and counts the rest; sector 9 has two, so the neighbours
                     // are not joined into one range.
                     put(d, 10, 28, chain({{8, 1}}));
                     set_bit(d, 12, false);
                     set_bit(d, 13, false);
                   },
                   {"sector 8: claimed by sector 2 of A and sector 0 of B, and 1 more",
                    "sector 9: claimed by sector 1 of B and sector 1 of C"},
                   true},
        BrokenDisk{"ChainComingBack",
                   [](std::string& d) {
                     // File sectors 0-1 and then 2-3 both lie on sectors 4-5. The chain reaches
                     // file sector 3, so the allocated count becomes 4.
                     put(d, 2, 28, chain({{4, 1}, {4, 3}}));
                     put(d, 2, 14, std::string("\x00\x04", 2));
                   },
                   {"sectors 4-5: the data chain of A comes back over them: sectors 0-1 of A "
                    "and sectors 2-3 of A"},
                   true},
        BrokenDisk{"FileOverTheIndex",
                   [](std::string& d) {
                     // File sector 0 falls on the index in sector 1, while file sector 1 stays on
                     // sector 5. The file still has two sectors, so its allocated count needs no
                     // change; only sector 4 is freed.
                     put(d, 2, 28, chain({{1, 0}, {5, 1}}));
                     set_bit(d, 4, false);
                   },
                   {"sector 1: claimed by the file descriptor index and sector 0 of A"},
                   true},
        BrokenDisk{"FileOverADescriptor",
                   [](std::string& d) {
                     // File sector 0 falls on B's descriptor, which is left as it was, so B is
                     // still read and checked as before.
                     put(d, 2, 28, chain({{6, 0}, {5, 1}}));
                     set_bit(d, 4, false);
                   },
                   {"sector 6: claimed by sector 0 of A and the file descriptor record of B"},
                   true},
        BrokenDisk{"IndexWithoutEndMark", [](std::string& d) { d = index_without_end_mark(); },
                   {"sector 1: the file descriptor index has no end mark: 128 entries, where 127 "
                    "files fit"}},
        // An image cut inside the index, before its end mark: shorter than its total,
        // and the descriptors that the entries it holds name are beyond it.
        BrokenDisk{"IndexCutShort", [](std::string& d) { d.resize(kSector + 4); },
                   {"sector 0: the volume information block gives 360 sectors, the image holds "
                    "260 bytes",
                    "sector 1: the image ends inside the file descriptor index",
                    "sector 2: the file descriptor record that entry 1 of the file descriptor "
                    "index names cannot be read",
                    "sector 6: the file descriptor record that entry 2 of the file descriptor "
                    "index names cannot be read"}},
        BrokenDisk{"IndexUnreadable", [](std::string&) {},
                   {"sector 1: the file descriptor index cannot be read"}, false, {1}},
        // C's data, which no chain known holds, is not taken for unused.
        BrokenDisk{"DescriptorUnreadable", [](std::string&) {},
                   {"sector 10: the file descriptor record that entry 3 of the file descriptor "
                    "index names cannot be read"},
                   false, {10}}),
    [](const ::testing::TestParamInfo<BrokenDisk>& row) { return row.param.name; });

}  // namespace
}  // namespace ti
