// SPDX-License-Identifier: MIT
// A TI file's contents as a plain host file: the sectors of the data chain in, the bytes
// of the plain file out, for each type of file; and records that damage cuts short.
#include "unspool/plain_contents.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"

namespace ti {
namespace {

using testing::FileDescriptor;
namespace file_flags = testing::file_flags;

constexpr std::size_t kSector = 256;

// The plain bytes of a whole file, its data handed over sector by sector.
struct Plain {
  std::string bytes;
  bool damaged = false;
};

Plain plain(const FileDescriptor& descriptor, const std::string& data,
            const std::string& line_end = "\n") {
  PlainContents contents(testing::descriptor_record(descriptor), line_end);
  Plain out;
  for (std::size_t at = 0; at < data.size(); at += kSector)
    out.bytes += contents.next_sector(BytesView(data).substr(at, kSector));
  out.bytes += contents.finish();
  out.damaged = contents.damaged();
  return out;
}

const std::string kEighty(80, 'E');

struct PlainCase {
  const char* name;
  FileDescriptor descriptor;
  std::string data;      // the data sectors
  std::string expected;  // the plain file
  bool damaged = false;
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

testing::RecordData var80 = testing::variable_record_data({"", "A", kEighty});
testing::RecordData var254 = testing::variable_record_data({"\x01\x02", std::string(254, 'x')});
testing::RecordData fix80 = testing::fixed_record_data({"ONE", "TWO", "THREE", "FOUR"}, 80);

std::string program_bytes = testing::pattern_data(2 * kSector, 5);

const PlainCase kCases[] = {
    // Records of 0, 1 and 80 bytes, one line each with the host's line end.
    {"DisVar80Lines", testing::record_file("TEXT", file_flags::display_variable, 80, var80),
     var80.data, "\n" "A\n" + kEighty + "\n"},
    // The same records back to back, each led by its length byte.
    {"IntVar254Records", testing::record_file("DATA", file_flags::internal_variable, 254, var254),
     var254.data, "\x02\x01\x02" + std::string("\xFE") + std::string(254, 'x')},
    // Three records a sector, four in all: the fourth from the second sector, the
    // padding of both sectors left out.
    {"DisFix80Records", testing::record_file("CARDS", file_flags::display_fixed, 80, fix80),
     fix80.data,
     "ONE" + std::string(77, '\0') + "TWO" + std::string(77, '\0') + "THREE" +
         std::string(75, '\0') + "FOUR" + std::string(76, '\0')},
    // Two sectors allocated, 0x30 bytes of the second in use.
    {"ProgramUpToTheEndOfFileOffset",
     {.name = "LOAD", .status_flags = file_flags::program, .sectors_allocated = 2,
      .end_of_file_offset = 0x30},
     program_bytes, program_bytes.substr(0, kSector + 0x30)},
    // An end-of-file offset of 0: the last sector is in use to its end.
    {"ProgramOfWholeSectors",
     {.name = "LOAD", .status_flags = file_flags::program, .sectors_allocated = 2},
     program_bytes, program_bytes},
    // More sectors in the chain than the level-3 count: the rest is not read.
    {"VariableRecordsBeyondTheCountAreLeftOut",
     {.name = "T", .status_flags = file_flags::display_variable, .record_length = 80,
      .level3_records = 1},
     std::string("\x02OK\xFF", 4) + std::string(252, '\0') + std::string("\x04LOST\xFF", 6) +
         std::string(250, '\0'),
     "OK\n"},
    // A sector holding an empty record alone: its mark stands at offset 1, right behind
    // the record's length byte 0, and ends the sector's records as anywhere but at 0.
    {"AnEmptyRecordAloneInItsSector",
     {.name = "T", .status_flags = file_flags::display_variable, .record_length = 80,
      .level3_records = 2},
     std::string("\x00\xFF", 2) + std::string(254, '\xFF') + std::string("\x01Z\xFF", 3) +
         std::string(253, '\0'),
     "\nZ\n"},
    // A length byte that runs past the end of its sector: what there is of the record.
    {"ARecordPastTheEndOfItsSector",
     {.name = "T", .status_flags = file_flags::display_variable, .record_length = 80,
      .level3_records = 1},
     std::string("\x03" "abc" "\xFD", 5) + std::string(251, 'z'),
     "abc\n" + std::string(251, 'z') + "\n", true},
    // The image ends inside the sector, before its end mark.
    {"AVariableSectorCutShort",
     {.name = "T", .status_flags = file_flags::display_variable, .record_length = 80,
      .level3_records = 1},
     std::string("\x03" "abc" "\x02" "d", 6), "abc\nd\n", true},
    // The image ends one byte short of the sector's end, right behind records that
    // would have filled it but for that byte: the sector is cut short all the same.
    {"AVariableSectorCutShortByItsLastByte",
     {.name = "T", .status_flags = file_flags::display_variable, .record_length = 254,
      .level3_records = 1},
     "\xFE" + std::string(254, 'q'), std::string(254, 'q') + "\n", true},
    // Records that fill a sector to its last byte, the last of them empty: its length
    // byte 0 stands in byte 255.
    {"AnEmptyRecordInTheSectorsLastByte",
     {.name = "T", .status_flags = file_flags::display_variable, .record_length = 254,
      .level3_records = 1},
     "\xFE" + std::string(254, 'q') + std::string(1, '\0'), std::string(254, 'q') + "\n\n"},
    // The image ends right behind a whole record: the sector has lost its end mark, and
    // what records followed it, all the same.
    {"AVariableSectorCutShortBehindAWholeRecord",
     {.name = "T", .status_flags = file_flags::display_variable, .record_length = 80,
      .level3_records = 1},
     std::string("\x03" "abc", 4), "abc\n", true},
    // The image ends inside the second fixed record: what there is of it, and damage.
    {"AFixedRecordCutShort",
     {.name = "C", .status_flags = file_flags::display_fixed, .records_per_sector = 3,
      .record_length = 80, .level3_records = 2},
     std::string(80, 'A') + std::string(20, 'B'), std::string(80, 'A') + std::string(20, 'B'),
     true},
    // Records of one byte without a count a sector: as many as fit, up to the level-3 count.
    {"FixedRecordsOfOneByteWithoutACount",
     {.name = "C", .status_flags = file_flags::display_fixed, .record_length = 1,
      .level3_records = 3},
     "xyz" + std::string(253, '\0'), "xyz"},
    // Records of 128 bytes without a count a sector: two fill it.
    {"FixedRecordsOfHalfASectorWithoutACount",
     {.name = "C", .status_flags = file_flags::display_fixed, .record_length = 128,
      .level3_records = 3},
     std::string(128, 'A') + std::string(128, 'B') + std::string(128, 'C') +
         std::string(128, '\0'),
     std::string(128, 'A') + std::string(128, 'B') + std::string(128, 'C')},
};

class PlainContentsTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainContentsTest, GivesTheContentsWithoutHeaderOrPadding) {
  const PlainCase& c = GetParam();
  Plain got = plain(c.descriptor, c.data);
  EXPECT_TRUE(got.bytes == c.expected) << "got:\n"
                                       << testing::hex_dump(got.bytes) << "expected:\n"
                                       << testing::hex_dump(c.expected);
  EXPECT_EQ(got.damaged, c.damaged);
}

INSTANTIATE_TEST_SUITE_P(Files, PlainContentsTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The line end is the host's: carriage return and line feed where the host asks for it.
TEST(PlainContentsTest, EndsEachLineWithTheHostsLineEnd) {
  Plain got = plain(testing::record_file("TEXT", file_flags::display_variable, 80, var80),
                    var80.data, "\r\n");
  EXPECT_EQ(got.bytes, "\r\nA\r\n" + kEighty + "\r\n");
}

// Variable records of every length, in both layouts: each sector's records up to its
// mark, or up to its very end where they fill it; a length byte 0xFF at offset 0 is a
// record of 255 bytes, never the mark. Every record comes out, none is cut short.
struct FillCase {
  unsigned length;
  testing::VariableLayout layout;
};

std::vector<FillCase> fill_cases() {
  std::vector<FillCase> out;
  for (unsigned length = 1; length <= 255; ++length)
    for (testing::VariableLayout layout : {testing::VariableLayout::ti, testing::VariableLayout::packed})
      out.push_back({length, layout});
  return out;
}

void PrintTo(const FillCase& c, std::ostream* os) { *os << "records of " << c.length << " bytes"; }

class VariableRecordsTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(VariableRecordsTest, KeepEveryRecordOfEveryLength) {
  const FillCase& c = GetParam();
  // Three sectors' worth and a part, each record of its own bytes: none may be dropped,
  // doubled or shifted.
  std::size_t count = 3 * (kSector / (c.length + 1)) + 1;
  std::vector<std::string> records;
  for (std::size_t k = 0; k < count; ++k)
    records.push_back(testing::pattern_data(c.length, static_cast<unsigned>(k + 1)));
  testing::RecordData data = testing::variable_record_data(records, c.layout);
  for (std::uint8_t flags : {file_flags::display_variable, file_flags::internal_variable}) {
    FileDescriptor descriptor =
        testing::record_file("V", flags, static_cast<std::uint8_t>(c.length), data);
    PlainContents contents(testing::descriptor_record(descriptor), "\n");
    std::string got;
    for (std::size_t at = 0; at < data.data.size(); at += kSector)
      got += contents.next_sector(BytesView(data.data).substr(at, kSector));
    got += contents.finish();
    std::string expected;
    for (const std::string& record : records)
      expected += flags == file_flags::display_variable
                      ? record + "\n"
                      : static_cast<char>(c.length) + record;
    EXPECT_TRUE(got == expected) << "got:\n" << testing::hex_dump(got.substr(0, 600));
    EXPECT_EQ(contents.records(), count);
    EXPECT_FALSE(contents.damaged());
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, VariableRecordsTest, ::testing::ValuesIn(fill_cases()),
                         [](const auto& row) {
                           return "Length" + std::to_string(row.param.length) +
                                  (row.param.layout == testing::VariableLayout::ti ? "AsTheTiWrites"
                                                                                   : "Packed");
                         });

// A sector that a record of 255 bytes fills: its length byte 0xFF stands at offset 0.
TEST(VariableRecordsTest, ALengthByte0xFFAtTheStartIsARecordOf255Bytes) {
  testing::RecordData data =
      testing::variable_record_data({std::string(255, 'a'), std::string(255, 'b')});
  ASSERT_EQ(data.data.size(), 2 * kSector);
  ASSERT_EQ(data.data[0], '\xFF');
  Plain got = plain(testing::record_file("V255", file_flags::display_variable, 255, data),
                    data.data);
  EXPECT_EQ(got.bytes, std::string(255, 'a') + "\n" + std::string(255, 'b') + "\n");
}

}  // namespace
}  // namespace ti
