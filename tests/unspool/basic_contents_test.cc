// SPDX-License-Identifier: MIT
// The plain form of the files that may hold a BASIC program, sector by sector: a
// program in any of its forms is listed at the end of the file, with the host's line
// end; a file of the same type that is no program, one cut short, or one larger than
// any program keeps its plain bytes.
#include "unspool/basic_contents.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/basic_program_builder.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "unspool/plain_contents.h"

namespace ti {
namespace {

using namespace testing;

constexpr std::size_t kSector = 256;

const std::vector<ProgramLine> kProgram = {
    {10, "\x9C" + quoted_string("HI")},
    {20, "\x86" + line_reference(10)},
};
const std::string kListed = "10 PRINT \"HI\"\r\n20 GOTO 10\r\n";

FileDescriptor program_file(const std::string& bytes) {
  return {.name = "LOAD",
          .status_flags = file_flags::program,
          .sectors_allocated = static_cast<std::uint16_t>((bytes.size() + kSector - 1) / kSector),
          .end_of_file_offset = static_cast<std::uint8_t>(bytes.size() % kSector)};
}

struct FileCase {
  const char* name;
  FileDescriptor descriptor;
  std::string data;  // the data sectors
  std::string expected;
  bool protected_program = false;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

FileCase program_case(const char* name, const std::string& bytes, const std::string& expected,
                      bool protected_program = false) {
  return {name, program_file(bytes), bytes + std::string(kSector - bytes.size() % kSector, '\0'),
          expected, protected_program};
}

FileCase records_case(const char* name, std::uint8_t flags, std::uint8_t record_length,
                      const std::vector<std::string>& records, const std::string& expected) {
  RecordData data = variable_record_data(records);
  return {name, record_file("F", flags, record_length, data), data.data, expected};
}

// The lines of a DIS/VAR file, as the plain form writes them.
std::string lines_of(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& record : records) out += record + "\r\n";
  return out;
}

const std::string kNoProgram = pattern_data(300, 3);
const std::vector<std::string> kText = {"10 PRINT \"HI\"", "20 GOTO 10"};

const FileCase kFiles[] = {
    program_case("Program", memory_image(kProgram), kListed),
    program_case("ProtectedProgram", memory_image(kProgram, {.protect = true}), kListed, true),
    program_case("ProgramThatIsNone", kNoProgram, kNoProgram),
    records_case("LongForm", file_flags::internal_variable, 254, long_form_records(kProgram),
                 kListed),
    records_case("MergeForm", file_flags::display_variable, 163, merge_records(kProgram), kListed),
    // The same types with other records: as the plain form writes them.
    records_case("IntVar254OfOtherRecords", file_flags::internal_variable, 254, kText,
                 length_led(kText)),
    records_case("DisVar163OfText", file_flags::display_variable, 163, kText, lines_of(kText)),
    // Merge records in a file of another record length: not a merge file.
    records_case("MergeRecordsInDisVar80", file_flags::display_variable, 80,
                 merge_records(kProgram), lines_of(merge_records(kProgram))),
    // Long-form records in a file of another record length: not a long form.
    records_case("LongFormRecordsInIntVar80", file_flags::internal_variable, 80,
                 long_form_records(kProgram), length_led(long_form_records(kProgram))),
    // A program's memory image in a file of records: not a program file.
    records_case("ProgramImageInIntVar254", file_flags::internal_variable, 254,
                 {memory_image(kProgram)}, length_led({memory_image(kProgram)})),
};

struct Plain {
  std::string before_the_end;  // what the sectors gave
  std::string bytes;           // with what the end added
  bool protected_program = false;
};

Plain plain(const FileDescriptor& descriptor, const std::string& data) {
  PlainContents contents(descriptor_record(descriptor), "\r\n");
  Plain out;
  for (std::size_t at = 0; at < data.size(); at += kSector)
    out.before_the_end += contents.next_sector(BytesView(data).substr(at, kSector));
  out.bytes = out.before_the_end + std::string(contents.finish());
  out.protected_program = contents.listed_protected();
  return out;
}

class BasicContentsTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(BasicContentsTest, ListsAProgramAndKeepsAnyOtherFile) {
  const FileCase& c = GetParam();
  Plain got = plain(c.descriptor, c.data);
  EXPECT_TRUE(got.bytes == c.expected) << "got:\n"
                                       << hex_dump(got.bytes) << "expected:\n"
                                       << hex_dump(c.expected);
  EXPECT_EQ(got.protected_program, c.protected_program);
}

INSTANTIATE_TEST_SUITE_P(Files, BasicContentsTest, ::testing::ValuesIn(kFiles),
                         [](const auto& row) { return std::string(row.param.name); });

// A PROGRAM file larger than any program: its bytes go out as they come once it has
// outgrown what is held, unchanged; one of just what is held is held to its end.
TEST(BasicContentsTest, AFileLargerThanAnyProgramIsWrittenAsItComes) {
  std::string bytes = pattern_data(BasicContents::kMostHeld + 3 * kSector, 7);
  Plain got = plain(program_file(bytes), bytes);
  EXPECT_TRUE(got.bytes == bytes);
  EXPECT_TRUE(got.before_the_end == bytes);

  std::string held = bytes.substr(0, BasicContents::kMostHeld);
  got = plain(program_file(held), held);
  EXPECT_TRUE(got.bytes == held);
  EXPECT_TRUE(got.before_the_end.empty());
}

// A record cut short by the end of the image: the file is not read as a program, and
// keeps what there is of it.
TEST(BasicContentsTest, AMergeFileCutShortKeepsItsPlainBytes) {
  RecordData data = variable_record_data(merge_records(kProgram));
  std::string cut = data.data.substr(0, 8);  // inside the first record
  Plain got = plain(record_file("F", file_flags::display_variable, 163, data), cut);
  EXPECT_EQ(got.bytes, cut.substr(1) + "\r\n");
}

// A merge file whose image ends after its last record, before the sector's end mark:
// every record is there, but the file is damaged, so it is not read as a program.
TEST(BasicContentsTest, AMergeFileThatLostItsEndMarkKeepsItsPlainBytes) {
  RecordData data = variable_record_data(merge_records(kProgram));
  std::string cut = data.data.substr(0, data.end_of_file_offset);
  Plain got = plain(record_file("F", file_flags::display_variable, 163, data), cut);
  EXPECT_EQ(got.bytes, lines_of(merge_records(kProgram)));
}

}  // namespace
}  // namespace ti
