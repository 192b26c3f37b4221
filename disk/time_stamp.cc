// SPDX-License-Identifier: MIT
#include "disk/time_stamp.h"

#include <cstdio>

#include "disk/sector_layout.h"

namespace ti {
namespace {

// Turns a descriptor's packed time and date words into a checked calendar time, and prints such
// times. time_stamp unpacks the fields by shift and mask, then gives nothing unless they form a
// real date and time. The formatters print what they are handed without checking it again.
constexpr unsigned kCenturyTurn = 80;  // two-digit years below it are of the 2000s
// February has its leap-year length here; time_stamp takes a day off in other years.
constexpr unsigned kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

unsigned field(unsigned word, int shift, int bits) { return (word >> shift) & ((1u << bits) - 1); }

bool leap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

Bytes two_digits(unsigned n) {
  char text[4];
  // The remainder keeps the text to two digits, which fit the buffer with their terminator.
  std::snprintf(text, sizeof text, "%02u", n % 100);
  return text;
}

}  // namespace

std::optional<TimeStamp> time_stamp(BytesView descriptor, int offset) {
  auto at = static_cast<std::size_t>(offset);
  if (at + fdr::date_size > descriptor.size()) return std::nullopt;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(descriptor[at + i]); };
  unsigned time = big_endian_value(byte(0), byte(1));
  unsigned date = big_endian_value(byte(2), byte(3));
  if (time == 0 && date == 0) return std::nullopt;
  unsigned two_digit_year = field(date, 9, 7);
  // For example, date 0x2C5C unpacks to 22, 2, 28, giving 2022-02-28, and time 0x9D54 to 19, 42,
  // 20, giving 19:42:40.
  TimeStamp stamp{
      .year = two_digit_year + (two_digit_year < kCenturyTurn ? 2000u : 1900u),
      .month = field(date, 5, 4),
      .day = field(date, 0, 5),
      .hour = field(time, 11, 5),
      .minute = field(time, 5, 6),
      .second = 2 * field(time, 0, 5),
  };
  // The fields can hold more than is valid: years to 127, seconds to 62. The month must pass
  // before it indexes kMonthDays.
  if (two_digit_year > 99 || stamp.month < 1 || stamp.month > 12 || stamp.day < 1 ||
      stamp.hour > 23 || stamp.minute > 59 || stamp.second > 59)
    return std::nullopt;
  unsigned days = kMonthDays[stamp.month - 1];
  if (stamp.month == 2 && !leap(stamp.year)) --days;
  if (stamp.day > days) return std::nullopt;
  return stamp;
}

Bytes iso_8601_date(const TimeStamp& stamp) {
  return std::to_string(stamp.year) + "-" + two_digits(stamp.month) + "-" + two_digits(stamp.day);
}

Bytes iso_8601(const TimeStamp& stamp) {
  return iso_8601_date(stamp) + "T" + two_digits(stamp.hour) + ":" + two_digits(stamp.minute) +
         ":" + two_digits(stamp.second);
}

}  // namespace ti
