// SPDX-License-Identifier: MIT
// BASIC programs in the three forms a disk holds them (memory image, long form, merge
// form), protected or not, listed line for line; and files of the same forms that are no
// program, which are refused whole.
#include "unspool/basic_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/basic_program_builder.h"

namespace ti::basic {
namespace {

using testing::length_led;
using testing::line_reference;
using testing::long_form_records;
using testing::memory_image;
using testing::merge_records;
using testing::ProgramLayout;
using testing::ProgramLine;
using testing::quoted_string;
using testing::unquoted_string;

// Given out of order: the listing puts them in order of their numbers.
const std::vector<ProgramLine> kProgram = {
    {100, "\x9D" + unquoted_string("CLEAR") + "\x82\x9C" + quoted_string("HELLO, \"WORLD\"")},
    {1, "\x83 FIRST"},
    {32767, "\x8B"},
    {110, "\x8C" "I\xBE" + unquoted_string("1") + "\xB1" + unquoted_string("10") + "\x82\xA2\xF0\xB7" "I" "\xB3" +
              unquoted_string("1") + "\xB6\xB5" "I\xB4\x82\x96" "I"},
    {120, "\x84" "A$\xBE" + quoted_string("") + "\xB0" + line_reference(100) + "\x81\x8B"},
};

const std::vector<Bytes> kListed = {
    "1 ! FIRST",
    "100 CALL CLEAR :: PRINT \"HELLO, \"\"WORLD\"\"\"",
    "110 FOR I=1 TO 10 :: DISPLAY AT(I,1):I;:: NEXT I",
    "120 IF A$=\"\" THEN 100 ELSE END",
    "32767 END",
};

std::vector<ProgramLine> in_order(std::vector<ProgramLine> lines) {
  std::sort(lines.begin(), lines.end(),
            [](const ProgramLine& a, const ProgramLine& b) { return a.number < b.number; });
  return lines;
}

struct FormCase {
  const char* name;
  ProgramForm form;
  std::string contents;
  bool protected_program;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

const FormCase kForms[] = {
    {"MemoryImage", ProgramForm::memory_image, memory_image(kProgram), false},
    {"ProtectedMemoryImage", ProgramForm::memory_image,
     memory_image(kProgram, {.protect = true}), true},
    // With the memory expansion the program sits at the top of the 64 KiB.
    {"MemoryImageAtTheTop", ProgramForm::memory_image, memory_image(kProgram, {.top = 0xFFE7}),
     false},
    {"LongForm", ProgramForm::long_form, length_led(long_form_records(kProgram)), false},
    {"ProtectedLongForm", ProgramForm::long_form,
     length_led(long_form_records(kProgram, {.protect = true})), true},
    {"MergeForm", ProgramForm::merge, length_led(merge_records(in_order(kProgram))), false},
};

class ProgramFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(ProgramFormTest, ListsEveryLineInOrder) {
  const FormCase& c = GetParam();
  std::optional<Listing> listing = list_program(c.form, c.contents);
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->lines, kListed);
  EXPECT_EQ(listing->protected_program, c.protected_program);
}

INSTANTIATE_TEST_SUITE_P(Forms, ProgramFormTest, ::testing::ValuesIn(kForms),
                         [](const auto& row) { return std::string(row.param.name); });

// A long program: lines of 150 bytes, whose long form spreads lines over records.
TEST(ProgramFormTest, LongFormOfManyRecordsListsAsItsMemoryImage) {
  std::vector<ProgramLine> lines;
  for (unsigned k = 1; k <= 200; ++k) {
    std::string tokens = "\x9C";  // PRINT
    tokens += quoted_string(std::string(146, static_cast<char>('A' + k % 26)));
    lines.push_back({k * 10, tokens});
  }
  constexpr ProgramLayout kExpansion{.top = 0xFFE7};
  std::optional<Listing> image =
      list_program(ProgramForm::memory_image, memory_image(lines, kExpansion));
  std::optional<Listing> long_form =
      list_program(ProgramForm::long_form, length_led(long_form_records(lines, kExpansion)));
  ASSERT_TRUE(image && long_form);
  EXPECT_EQ(image->lines.size(), 200u);
  EXPECT_EQ(long_form->lines, image->lines);
}

// Word offsets of the memory image's header.
constexpr std::size_t kCheck = 0;
constexpr std::size_t kTableEnd = 2;
constexpr std::size_t kTableStart = 4;
constexpr std::size_t kTop = 6;
constexpr std::size_t kTable = 8;

unsigned word_at(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) * 0x100u + static_cast<unsigned char>(bytes[at + 1]);
}

void set_word(std::string& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>((value >> 8) & 0xFF);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}

// The check word made to agree again after a change of the table's addresses.
void recheck(std::string& image) {
  set_word(image, kCheck, word_at(image, kTableEnd) ^ word_at(image, kTableStart));
}

std::string changed(std::function<void(std::string&)> change,
                    const std::vector<ProgramLine>& lines = kProgram) {
  std::string image = memory_image(lines);
  change(image);
  return image;
}

// The offset of the line that the table's entry k (from the highest number) points at.
std::size_t line_offset(const std::string& image, std::size_t k) {
  return kTable + word_at(image, kTable + 4 * k + 2) - word_at(image, kTableStart);
}

const std::vector<ProgramLine> kTwoLines = {{10, "\x9C" "A"}, {20, "\x8B"}};

const FormCase kRefused[] = {
    {"Empty", ProgramForm::memory_image, "", false},
    {"HeaderOnly", ProgramForm::memory_image, memory_image({}).substr(0, 7), false},
    {"CheckWordWrong", ProgramForm::memory_image,
     changed([](std::string& i) { set_word(i, kCheck, word_at(i, kCheck) ^ 1); }), false},
    {"OneByteMore", ProgramForm::memory_image, changed([](std::string& i) { i += '\0'; }), false},
    {"OneByteLess", ProgramForm::memory_image, changed([](std::string& i) { i.pop_back(); }),
     false},
    {"TopBelowTheTable", ProgramForm::memory_image,
     changed([](std::string& i) { set_word(i, kTop, word_at(i, kTableEnd) - 1); }), false},
    {"TableEndsBeforeItStarts", ProgramForm::memory_image, changed([](std::string& i) {
       set_word(i, kTableEnd, word_at(i, kTableStart) - 1);
       recheck(i);
     }),
     false},
    {"TableNotOfWholeEntries", ProgramForm::memory_image, changed([](std::string& i) {
       set_word(i, kTableEnd, word_at(i, kTableEnd) - 1);
       recheck(i);
     }),
     false},
    {"TableEndsHalfwayThroughAnEntry", ProgramForm::memory_image, changed([](std::string& i) {
       set_word(i, kTableEnd, word_at(i, kTableEnd) - 2);
       recheck(i);
     }),
     false},
    {"EntryIntoTheTable", ProgramForm::memory_image,
     changed([](std::string& i) { set_word(i, kTable + 2, word_at(i, kTableEnd)); }), false},
    // The line's length byte would be the table's own last byte. The program sits where
    // that byte (the low byte of the other line's address) is 4, which taken as a length
    // makes a line that decodes.
    {"EntryRightAfterTheTable", ProgramForm::memory_image, [] {
       std::string image = memory_image(kTwoLines, {.top = 0x3709});
       set_word(image, kTable + 2, word_at(image, kTableEnd) + 1);
       return image;
     }(),
     false},
    {"EntryPastTheTop", ProgramForm::memory_image,
     changed([](std::string& i) { set_word(i, kTable + 2, word_at(i, kTop) + 1); }), false},
    {"LengthByteZero", ProgramForm::memory_image,
     changed([](std::string& i) { i[line_offset(i, 0) - 1] = 0; }, kTwoLines), false},
    // The last line with a length of 0 and without its closing 0: the bytes after the
    // length byte would decode.
    {"LengthByteZeroAtTheEnd", ProgramForm::memory_image, [] {
       std::string image = memory_image({{10, "\x8B"}});
       image[line_offset(image, 0) - 1] = 0;
       image.pop_back();
       set_word(image, kTop, word_at(image, kTop) - 1);
       return image;
     }(),
     false},
    {"LineRunsPastTheTop", ProgramForm::memory_image,
     changed([](std::string& i) { i[line_offset(i, 0) - 1] = 3; }, kTwoLines), false},
    {"LineWithoutItsZero", ProgramForm::memory_image,
     changed([](std::string& i) { i[line_offset(i, 1) - 1] = 2; }, kTwoLines), false},
    {"NumbersOutOfOrder", ProgramForm::memory_image,
     changed([](std::string& i) { set_word(i, kTable, 5); }, kTwoLines), false},
    {"SameNumberTwice", ProgramForm::memory_image,
     changed([](std::string& i) { set_word(i, kTable, 10); }, kTwoLines), false},
    {"LineNumberZero", ProgramForm::memory_image,
     changed([](std::string& i) { set_word(i, kTable + 4, 0); }, kTwoLines), false},
    {"LineNumberAbove32767", ProgramForm::memory_image,
     changed([](std::string& i) { set_word(i, kTable, 32768); }, kTwoLines), false},
    {"LineThatDoesNotDecode", ProgramForm::memory_image, memory_image({{10, "\x9C\xB9"}}), false},
    // A PROGRAM file of text, as a listing saved with the wrong type.
    {"TextSavedAsProgram", ProgramForm::memory_image, "1 ELSE =1\n2 IF =2\n3 !GO =3\n", false},
    {"LongFormWithoutItsMark", ProgramForm::long_form, [] {
       std::vector<std::string> records = long_form_records(kProgram);
       records[0][0] = '\xAB';
       records[0][1] = '\xCC';
       return length_led(records);
     }(),
     false},
    {"LongFormWithoutARecord", ProgramForm::long_form, [] {
       std::vector<std::string> records = long_form_records(kProgram);
       records.pop_back();
       return length_led(records);
     }(),
     false},
    {"LongFormCutInARecord", ProgramForm::long_form, [] {
       std::string contents = length_led(long_form_records(kProgram));
       contents.pop_back();
       return contents;
     }(),
     false},
    {"LongFormHeaderShort", ProgramForm::long_form, length_led({"\xAB\xCD\x01\x02"}), false},
    {"MergeWithoutItsEnd", ProgramForm::merge, [] {
       std::vector<std::string> records = merge_records(kTwoLines);
       records.pop_back();
       return length_led(records);
     }(),
     false},
    {"MergeWithALineAfterItsEnd", ProgramForm::merge, [] {
       std::vector<std::string> records = merge_records(kTwoLines);
       records.push_back(std::string("\x00\x1E\x8B\x00", 4));
       return length_led(records);
     }(),
     false},
    {"MergeLineWithoutItsZero", ProgramForm::merge, [] {
       std::vector<std::string> records = merge_records(kTwoLines);
       records[0].pop_back();
       return length_led(records);
     }(),
     false},
    {"MergeNumbersOutOfOrder", ProgramForm::merge,
     length_led(merge_records({{20, "\x8B"}, {10, "\x8B"}})), false},
    {"MergeSameNumberTwice", ProgramForm::merge,
     length_led(merge_records({{10, "\x8B"}, {10, "\x8B"}})), false},
    // A record of a line number alone has no room for its closing 0 (here the number's
    // low byte is 0).
    {"MergeRecordOfANumberAlone", ProgramForm::merge,
     length_led({std::string("\x01\x00", 2), "\xFF\xFF"}), false},
    {"MergeEndRecordWithMore", ProgramForm::merge, [] {
       std::vector<std::string> records = merge_records(kTwoLines);
       records.back() += '\0';
       return length_led(records);
     }(),
     false},
    // The end record's length byte counts one byte more than the file holds.
    {"MergeEndRecordCutShort", ProgramForm::merge, [] {
       std::string contents = length_led(merge_records(kTwoLines));
       contents[contents.size() - 3] = 3;
       return contents;
     }(),
     false},
    {"MergeOfText", ProgramForm::merge, length_led({"HELLO", "WORLD"}), false},
    {"MergeLineThatDoesNotDecode", ProgramForm::merge, length_led(merge_records({{10, "\xFF"}})),
     false},
};

class RefusedProgramTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(RefusedProgramTest, IsNoProgram) {
  EXPECT_FALSE(list_program(GetParam().form, GetParam().contents));
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedProgramTest, ::testing::ValuesIn(kRefused),
                         [](const auto& row) { return std::string(row.param.name); });

// Each refused case differs from a program by its one change: the same file without it
// lists.
TEST(RefusedProgramTest, TheUnchangedFilesAreProgams) {
  EXPECT_TRUE(list_program(ProgramForm::memory_image, memory_image(kTwoLines)));
  EXPECT_TRUE(list_program(ProgramForm::merge, length_led(merge_records(kTwoLines))));
  EXPECT_TRUE(list_program(ProgramForm::long_form, length_led(long_form_records(kProgram))));
}

}  // namespace
}  // namespace ti::basic
