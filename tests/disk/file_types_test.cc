// SPDX-License-Identifier: MIT
// What the descriptor record and the volume information block tell about files and
// space: the type named from the status flags, protection, the two-byte counts, and the
// free sectors of the allocation bitmap.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "disk/sector_layout.h"
#include "tests/fixtures/sector_image_builder.h"

namespace ti {
namespace {

struct TypeCase {
  const char* name;
  std::uint8_t flags;
  std::uint8_t record_length;
  std::string type;
  bool protect;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

const TypeCase kTypes[] = {
    {"Program", 0x01, 0, "PROGRAM", false},
    // A program's other type bits mean nothing, and its record length is not shown.
    {"ProgramWithOtherBits", 0x83, 80, "PROGRAM", false},
    {"DisFix", 0x00, 80, "DIS/FIX 80", false},
    {"DisVar", 0x80, 80, "DIS/VAR 80", false},
    {"IntFix", 0x02, 128, "INT/FIX 128", false},
    {"IntVar", 0x82, 254, "INT/VAR 254", false},
    {"ProtectedProgram", 0x09, 0, "PROGRAM", true},
    {"ProtectedIntVar", 0x8A, 254, "INT/VAR 254", true},
    // Bits 2, 4, 5 and 6 are states of the file, none of them its type.
    {"OtherStatesIgnored", 0x74, 0, "DIS/FIX 0", false},
};

class FileTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(FileTypeTest, NamesTheTypeFromTheFlags) {
  const TypeCase& c = GetParam();
  EXPECT_EQ(file_type_name(c.flags, c.record_length), c.type);
  EXPECT_EQ(is_protected(c.flags), c.protect);
}

INSTANTIATE_TEST_SUITE_P(Flags, FileTypeTest, ::testing::ValuesIn(kTypes),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DescriptorCountsTest, SectorsHighByteFirstRecordsLowByteFirst) {
  std::string record = testing::descriptor_record(
      {.name = "F", .sectors_allocated = 0x0102, .level3_records = 0x0304});
  EXPECT_EQ(sectors_allocated(record), 0x0102u);
  EXPECT_EQ(level3_records(record), 0x0304u);
  // Cut short by the end of the image: the missing bytes count as zero.
  EXPECT_EQ(level3_records(record.substr(0, 19)), 0x0004u);
  EXPECT_EQ(sectors_allocated(record.substr(0, 10)), 0u);
}

struct FreeCase {
  const char* name;
  std::uint16_t total;
  unsigned in_use_from, in_use_count;
  std::size_t cut_to;  // the volume block's length as read (256: whole)
  unsigned free;
};

void PrintTo(const FreeCase& c, std::ostream* os) { *os << c.name; }

const FreeCase kFree[] = {
    {"EmptyDisk", 360, 0, 0, 256, 360},
    {"SystemSectors", 360, 0, 2, 256, 358},
    // Bits of sectors beyond the total are not counted, set or not.
    {"BitsBeyondTheTotal", 360, 350, 20, 256, 350},
    // A total that ends inside a byte of the bitmap: that byte's bits past it are not
    // counted either (357 sectors: sectors 352 to 356 of its last byte).
    {"BitsBeyondTheTotalInItsLastByte", 357, 350, 20, 256, 350},
    // Its clear bits are counted, and its first bits are its first sectors (bit 0 of a
    // byte for the lowest): sectors 352 and 353 in use, 354 to 356 free.
    {"ClearBitsInTheTotalsLastByte", 357, 352, 2, 256, 355},
    // A disk of 1600 sectors and more: only the bitmap's 1600 are counted.
    {"MoreSectorsThanBits", 2880, 0, 100, 256, 1500},
    // A block cut short by the end of the image: the bytes it lacks count as neither.
    {"BlockCutShort", 360, 0, 8, 60, 24},
};

class FreeSectorsTest : public ::testing::TestWithParam<FreeCase> {};

TEST_P(FreeSectorsTest, CountsTheClearBitsOfTheDisksSectors) {
  const FreeCase& c = GetParam();
  testing::SectorImageBuilder disk(c.total);
  if (c.in_use_count > 0) disk.mark_in_use(c.in_use_from, c.in_use_count);
  std::string block = disk.build().substr(0, c.cut_to);
  EXPECT_EQ(free_sectors(block), c.free);
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, FreeSectorsTest, ::testing::ValuesIn(kFree),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ti
