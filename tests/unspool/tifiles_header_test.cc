// SPDX-License-Identifier: MIT
// The TIFILES header, field by field, for a file of each common kind: where each field
// of the descriptor record lands, the record count kept low byte first, the mark of the
// valid name and dates, the zeros in between; and a descriptor record cut short.
#include "unspool/tifiles_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"

namespace ti {
namespace {

using testing::FileDescriptor;
namespace file_flags = testing::file_flags;

struct TifilesCase {
  const char* name;
  FileDescriptor descriptor;
};

void PrintTo(const TifilesCase& c, std::ostream* os) { *os << c.name; }

const TifilesCase kCases[] = {
    {"Program", {.name = "LOAD", .status_flags = file_flags::program, .records_per_sector = 0,
                 .sectors_allocated = 33, .end_of_file_offset = 0x06, .record_length = 0,
                 .level3_records = 0, .created = "\x01\x02\x03\x04", .updated = "\x05\x06\x07\x08"}},
    {"DisFix80", {.name = "CARDS", .status_flags = file_flags::display_fixed,
                  .records_per_sector = 3, .sectors_allocated = 4, .end_of_file_offset = 0xA0,
                  .record_length = 80, .level3_records = 11}},
    {"DisVar80", {.name = "SOURCE/TXT", .status_flags = file_flags::display_variable,
                  .records_per_sector = 3, .sectors_allocated = 0x0102,
                  .end_of_file_offset = 0x7E, .record_length = 80, .level3_records = 0x0102,
                  .created = "\x4A\x3B\x5C\x21", .updated = "\x60\x00\x5C\x22"}},
    {"IntVar254Protected",
     {.name = "DATA", .status_flags = file_flags::internal_variable | file_flags::protect,
      .records_per_sector = 1, .sectors_allocated = 8, .end_of_file_offset = 0xFF,
      .record_length = 254, .level3_records = 0x3412}},
};

std::string big_endian(unsigned value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}
std::string low_byte_first(unsigned value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
std::string four(const std::string& date) {
  std::string out = date;
  out.resize(4, '\0');
  return out;
}

class TifilesHeaderTest : public ::testing::TestWithParam<TifilesCase> {};

TEST_P(TifilesHeaderTest, PlacesEachFieldOfTheDescriptorRecord) {
  const FileDescriptor& d = GetParam().descriptor;
  const std::string record = testing::descriptor_record(d);
  const Bytes header = tifiles_header(record);
  ASSERT_EQ(header.size(), 128u);
  EXPECT_EQ(header.substr(0x00, 8), "\x07TIFILES");
  EXPECT_EQ(header.substr(0x08, 2), big_endian(d.sectors_allocated));
  EXPECT_EQ(static_cast<std::uint8_t>(header[0x0A]), d.status_flags);
  EXPECT_EQ(static_cast<std::uint8_t>(header[0x0B]), d.records_per_sector);
  EXPECT_EQ(static_cast<std::uint8_t>(header[0x0C]), d.end_of_file_offset);
  EXPECT_EQ(static_cast<std::uint8_t>(header[0x0D]), d.record_length);
  EXPECT_EQ(header.substr(0x0E, 2), low_byte_first(d.level3_records)) << "as on the disk";
  std::string name = d.name;
  name.resize(10, ' ');
  EXPECT_EQ(header.substr(0x10, 10), name);
  EXPECT_EQ(header.substr(0x1A, 2), std::string(2, '\0'));
  EXPECT_EQ(header.substr(0x1C, 2), "\xFF\xFF");
  EXPECT_EQ(header.substr(0x1E, 4), four(d.created));
  EXPECT_EQ(header.substr(0x22, 4), four(d.updated));
  EXPECT_EQ(header.substr(0x26), std::string(0x80 - 0x26, '\0')) << testing::hex_dump(header);
}

INSTANTIATE_TEST_SUITE_P(Files, TifilesHeaderTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A record cut short by the end of the image: a whole header all the same, the missing
// part of the name blank, every other missing field zero.
TEST(TifilesHeaderTest, ARecordCutShortGivesAWholeHeader) {
  const std::string record = testing::descriptor_record(
      {.name = "ABCDEFGHIJ", .status_flags = file_flags::program, .sectors_allocated = 5});
  const Bytes header = tifiles_header(record.substr(0, 6));
  ASSERT_EQ(header.size(), 128u);
  EXPECT_EQ(header.substr(0, 8), "\x07TIFILES");
  EXPECT_EQ(header.substr(0x08, 6), std::string(6, '\0'));
  EXPECT_EQ(header.substr(0x10, 10), "ABCDEF    ");
  EXPECT_EQ(header.substr(0x1C, 2), "\xFF\xFF");
  EXPECT_EQ(header.substr(0x1E), std::string(0x80 - 0x1E, '\0')) << testing::hex_dump(header);
}

}  // namespace
}  // namespace ti
