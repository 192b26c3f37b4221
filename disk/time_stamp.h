// SPDX-License-Identifier: MIT
#pragma once
// The creation and update times of a file descriptor record (bytes 20-23 and 24-27),
// which later disk controllers and emulators write; older disks hold zeros there. Each
// is two words, high byte first:
//   time  hour (5 bits) | minute (6 bits) | seconds / 2 (5 bits)
//   date  year (7 bits, two digits) | month (4 bits) | day (5 bits)
// The century is not stored: years 00-79 are taken as 2000-2079, 80-99 as 1980-1999,
// since no TI disk is older than 1980. A stamp of zeros, or one with a field out of
// range (month 0 or above 12, day 0 or past the month's end, hour above 23, ...), is no
// time.
#include <optional>

#include "base/bytes.h"

namespace ti {

struct TimeStamp {
  unsigned year;  // with its century
  unsigned month, day, hour, minute, second;
};

// The stamp whose four bytes begin at offset of the descriptor record, if it holds one.
std::optional<TimeStamp> time_stamp(BytesView descriptor, int offset);

// ISO 8601: "2022-02-28T19:42:40".
Bytes iso_8601(const TimeStamp& stamp);
// The date alone: "2022-02-28".
Bytes iso_8601_date(const TimeStamp& stamp);

}  // namespace ti
