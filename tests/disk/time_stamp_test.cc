// SPDX-License-Identifier: MIT
// The times of a file descriptor record: two words each, the century from the two-digit
// year, and the stamps that are no time at all.
#include "disk/time_stamp.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace ti {
namespace {

// The four bytes of a stamp from its fields, packed as the descriptor holds them.
std::string stamp_bytes(unsigned year, unsigned month, unsigned day, unsigned hour,
                        unsigned minute, unsigned second) {
  unsigned time = hour << 11 | minute << 5 | second / 2;
  unsigned date = year << 9 | month << 5 | day;
  return {static_cast<char>(time >> 8), static_cast<char>(time & 0xFF),
          static_cast<char>(date >> 8), static_cast<char>(date & 0xFF)};
}

struct StampCase {
  const char* name;
  std::string bytes;
  std::string expected;  // ISO 8601, or empty for no time
};

void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }

const StampCase kCases[] = {
    // A stamp as a disk holds it, byte for byte.
    {"AsWrittenIn2022", std::string("\x9D\x54\x2C\x5C", 4), "2022-02-28T19:42:40"},
    {"NoneWhereZero", std::string(4, '\0'), ""},
    {"YearsBelow80AreOfThe2000s", stamp_bytes(79, 12, 31, 23, 59, 58), "2079-12-31T23:59:58"},
    {"YearsFrom80AreOfThe1900s", stamp_bytes(80, 1, 1, 0, 0, 0), "1980-01-01T00:00:00"},
    {"LeapDay", stamp_bytes(24, 2, 29, 12, 0, 2), "2024-02-29T12:00:02"},
    {"LeapDayOfACommonYear", stamp_bytes(23, 2, 29, 12, 0, 0), ""},
    {"Month0", stamp_bytes(22, 0, 1, 12, 0, 0), ""},
    {"Month13", stamp_bytes(22, 13, 1, 12, 0, 0), ""},
    {"Day0", stamp_bytes(22, 1, 0, 12, 0, 0), ""},
    {"April31", stamp_bytes(22, 4, 31, 12, 0, 0), ""},
    {"Hour24", stamp_bytes(22, 1, 1, 24, 0, 0), ""},
    {"Minute60", stamp_bytes(22, 1, 1, 23, 60, 0), ""},
    {"Second60", stamp_bytes(22, 1, 1, 23, 59, 60), ""},
    {"YearOfThreeDigits", stamp_bytes(100, 1, 1, 0, 0, 0), ""},
};

class TimeStampTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(TimeStampTest, ReadsTheStampOrNone) {
  const StampCase& c = GetParam();
  std::string descriptor = std::string(20, 'x') + c.bytes + std::string(232, '\0');
  std::optional<TimeStamp> stamp = time_stamp(descriptor, 20);
  EXPECT_EQ(stamp ? iso_8601(*stamp) : "", c.expected);
}

INSTANTIATE_TEST_SUITE_P(Stamps, TimeStampTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TimeStampTest, ADescriptorCutShortHasNone) {
  std::string descriptor = std::string(20, 'x') + std::string("\x9D\x54\x2C", 3);
  EXPECT_FALSE(time_stamp(descriptor, 20));
}

TEST(TimeStampTest, TheDateAlone) {
  std::string descriptor = std::string("\x9D\x54\x2C\x5C", 4);
  EXPECT_EQ(iso_8601_date(*time_stamp(descriptor, 0)), "2022-02-28");
}

}  // namespace
}  // namespace ti
