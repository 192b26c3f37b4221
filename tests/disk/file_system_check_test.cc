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

constexpr std::size_t kSector = 256;

class Findings : public FindingSink {
 public:
  void found(const CheckFinding& finding) override {
    lines.push_back(finding_line(finding));
    changes_contents = changes_contents || finding.changes_contents;
  }
  std::vector<std::string> lines;
  bool changes_contents = false;  // of any of them: unpacking says those
};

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

class CleanDiskTest : public ::testing::TestWithParam<Geometry> {};

TEST_P(CleanDiskTest, GivesNoFinding) {
  std::string image = clean_disk(GetParam());
  EXPECT_EQ(findings_of(image, image.size()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Geometries, CleanDiskTest, ::testing::ValuesIn(testing::kGeometries),
                         [](const ::testing::TestParamInfo<Geometry>& row) { return row.param.name; });

// What TI controllers and the common tools write is no finding.
TEST(CleanDiskTest, WhatTheCommonToolsWriteIsNoFinding) {
  std::string image = clean_disk(testing::kGeometries[0]);
  put(image, 10, 16, "\x28");  // C, fixed records, with an end-of-file offset
  put(image, 0, 17, std::string(3, '\0'));  // tracks, sides, density left 0
  EXPECT_EQ(findings_of(image, image.size()), std::vector<std::string>{});
  // DIS/FIX 1 with 0 records a sector; DIS/VAR 255 with 0 records a sector.
  std::string ones = clean_disk(testing::kGeometries[0]);
  put(ones, 10, 13, std::string("\x00\x00\x02\x00\x01", 5));
  put(ones, 6, 13, std::string("\x00", 1));
  put(ones, 6, 17, "\xFF");
  EXPECT_EQ(findings_of(ones, ones.size()), std::vector<std::string>{});
}

struct BrokenDisk {
  std::string name;
  std::function<void(std::string& image)> damage;
  std::vector<std::string> findings;
  bool changes_contents = false;
  std::set<std::uint32_t> unreadable{};  // sectors the reader cannot give, as a track image's
};

// A sector image whose reader cannot read some sectors, as a track image's damaged ones.
class DamagedReader : public SectorReader {
 public:
  DamagedReader(BytesView image, const std::set<std::uint32_t>& unreadable)
      : image_(image), unreadable_(unreadable) {}
  std::size_t read_sector(std::uint32_t n, char* out) override {
    return unreadable_.count(n) ? 0 : image_.read_sector(n, out);
  }

 private:
  BytesSectorReader image_;
  const std::set<std::uint32_t>& unreadable_;
};

// 128 files of no sectors, F000 to F127: the index holds no end mark.
std::string index_without_end_mark() {
  SectorImageBuilder disk(360, 9);
  disk.tracks_per_side(40).sides(1).patch(19, "\x01");
  for (unsigned k = 0; k < 128; ++k) {
    std::string name = std::to_string(1000 + k);
    name[0] = 'F';
    disk.descriptor(2 + k, {.name = name, .status_flags = testing::file_flags::program});
    disk.index_entry(static_cast<std::uint16_t>(2 + k));
  }
  std::string image = disk.build();
  for (unsigned s = 0; s < 130; ++s) set_bit(image, s, true);
  for (unsigned s = 360; s < 1600; ++s) set_bit(image, s, true);
  return image;
}

std::string chain(std::initializer_list<testing::ChainRun> runs) {
  std::string out;
  for (const auto& run : runs) out += testing::chain_entry_bytes(run);
  return out + std::string(3, '\0');
}

void set_index(std::string& image, std::initializer_list<std::uint16_t> entries) {
  std::string bytes;
  for (std::uint16_t entry : entries) bytes += {static_cast<char>(entry >> 8), static_cast<char>(entry)};
  bytes.resize(kSector, '\0');
  put(image, 1, 0, bytes);
}

class BrokenDiskTest : public ::testing::TestWithParam<BrokenDisk> {};

TEST_P(BrokenDiskTest, GivesExactlyItsFinding) {
  const BrokenDisk& c = GetParam();
  std::string image = clean_disk(testing::kGeometries[0]);
  c.damage(image);
  DamagedReader reader(image, c.unreadable);
  FileSystem disk;
  disk.read(reader);
  Findings findings;
  check_file_system(disk, image.size(), findings);
  EXPECT_EQ(findings.lines, c.findings);
  EXPECT_EQ(findings.changes_contents, c.changes_contents);
}

INSTANTIATE_TEST_SUITE_P(
    Findings, BrokenDiskTest,
    ::testing::Values(
        BrokenDisk{"VolumeName", [](std::string& d) { put(d, 0, 0, "NO.NAME   "); },
                   {"sector 0: the volume name \"NO.NAME\" is not a TI name"}},
        BrokenDisk{"TotalAgainstImage", [](std::string& d) { d.resize(350 * kSector); },
                   {"sector 0: the volume information block gives 360 sectors, the image "
                    "holds 350 sectors"}},
        BrokenDisk{"TracksAndSides", [](std::string& d) { put(d, 0, 17, "\x23"); },
                   {"sector 0: 35 tracks of 9 sectors on 1 side make 315 sectors, the volume "
                    "information block gives 360"}},
        BrokenDisk{"Density", [](std::string& d) { put(d, 0, 19, "\x02"); },
                   {"sector 0: 9 sectors a track do not go with double density"}},
        BrokenDisk{"VolumeMark", [](std::string& d) { put(d, 0, 13, "dsk"); },
                   {"sector 0: the volume mark is \"dsk\", not \"DSK\""}},
        BrokenDisk{"InUseMarkedFree", [](std::string& d) { set_bit(d, 6, false); },
                   {"sector 6: the file descriptor record of B, in use, is marked free in "
                    "the bitmap"}},
        BrokenDisk{"DataMarkedFree",
                   [](std::string& d) {
                     set_bit(d, 12, false);
                     set_bit(d, 13, false);
                   },
                   {"sectors 12-13: sectors 0-1 of C, in use, are marked free in the bitmap"}},
        BrokenDisk{"MarkedButUnused",
                   [](std::string& d) {
                     for (unsigned s : {100, 101, 102, 200}) set_bit(d, s, true);
                   },
                   {"sectors 100-102, 200: 4 sectors marked in use in the bitmap that nothing "
                    "uses"}},
        BrokenDisk{"IndexOutOfOrder", [](std::string& d) { set_index(d, {6, 2, 10}); },
                   {"sector 1: the file descriptor index is not sorted by name: B stands "
                    "before A"}},
        BrokenDisk{"TwoOfOneName", [](std::string& d) { put(d, 10, 0, "B         "); },
                   {"sectors 6, 10: two files of the name B in the file descriptor index"}},
        BrokenDisk{"OneSectorTwice", [](std::string& d) { set_index(d, {2, 2, 6, 10}); },
                   {"sector 1: entry 2 of the file descriptor index names sector 2 again, as "
                    "entry 1 does"}},
        BrokenDisk{"EntryBeyondTheDisk", [](std::string& d) { set_index(d, {2, 6, 10, 400}); },
                   {"sector 400: entry 4 of the file descriptor index names sector 400, beyond "
                    "the disk's 360 sectors"}},
        BrokenDisk{"FileName", [](std::string& d) { put(d, 10, 0, "C D       "); },
                   {"sector 10: the file name \"C D\" is not a TI name"}},
        BrokenDisk{"UnknownType", [](std::string& d) { put(d, 2, 12, "\x81"); },
                   {"sector 2: A: the status flags 129 give no known type of file"}},
        BrokenDisk{"RecordsPerSector", [](std::string& d) { put(d, 10, 13, "\x05"); },
                   {"sector 10: C: 5 records a sector, where 3 of 80 bytes fit"}},
        BrokenDisk{"SectorsAllocated", [](std::string& d) { put(d, 6, 14, std::string("\x00\x03", 2)); },
                   {"sector 6: B: its file descriptor record gives 3 sectors, its data chain "
                    "holds 2"}},
        BrokenDisk{"Level3Records", [](std::string& d) { put(d, 10, 18, std::string("\x64\x00", 2)); },
                   {"sector 10: C: 100 records, where its 2 sectors hold 6"}},
        BrokenDisk{"VariableSectorsInUse", [](std::string& d) { put(d, 6, 18, std::string("\x05\x00", 2)); },
                   {"sector 6: B: the level-3 count gives 5 sectors in use, of 2 sectors"}},
        BrokenDisk{"ChainPastTheDisk",
                   [](std::string& d) {
                     put(d, 2, 28, chain({{359, 1}}));
                     set_bit(d, 4, false);
                     set_bit(d, 5, false);
                     set_bit(d, 359, true);
                   },
                   {"sector 360: A: its data chain runs past the disk's 360 sectors"},
                   true},
        BrokenDisk{"ChainGoingBack", [](std::string& d) { put(d, 2, 28, chain({{4, 1}, {4, 0}})); },
                   {"sector 2: A: 1 entry of its data chain goes back below the file sectors "
                    "before it and holds nothing"}},
        BrokenDisk{"SharedByTwoFiles",
                   [](std::string& d) {
                     put(d, 10, 28, chain({{8, 1}}));
                     set_bit(d, 12, false);
                     set_bit(d, 13, false);
                   },
                   {"sectors 8-9: claimed by sectors 0-1 of B and sectors 0-1 of C"},
                   true},
        BrokenDisk{"ChainComingBack",
                   [](std::string& d) {
                     put(d, 2, 28, chain({{4, 1}, {4, 3}}));
                     put(d, 2, 14, std::string("\x00\x04", 2));
                   },
                   {"sectors 4-5: the data chain of A comes back over them: sectors 0-1 of A "
                    "and sectors 2-3 of A"},
                   true},
        BrokenDisk{"FileOverTheIndex",
                   [](std::string& d) {
                     put(d, 2, 28, chain({{1, 0}, {5, 1}}));
                     set_bit(d, 4, false);
                   },
                   {"sector 1: claimed by the file descriptor index and sector 0 of A"},
                   true},
        BrokenDisk{"FileOverADescriptor",
                   [](std::string& d) {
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
