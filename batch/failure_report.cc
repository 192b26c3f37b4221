// SPDX-License-Identifier: MIT
#include "batch/failure_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/error_table.h"

namespace ti {
namespace {

// Appends text at out[at...], cut at the end of the buffer; returns the new length.
std::size_t append(char* out, std::size_t size, std::size_t at, BytesView text) {
  // The comparison comes before the subtraction because both are unsigned. Once the buffer is
  // full, n is 0 and later pieces add nothing, so the length never passes size. No terminating NUL
  // is written.
  std::size_t n = std::min(text.size(), size > at ? size - at : 0);
  std::memcpy(out + at, text.data(), n);
  return at + n;
}

}  // namespace

// Each append takes the length so far and returns the new one, so the pieces must stay in this
// order.
std::size_t format_failure_report(const RunTimeError& error, BytesView module_name,
                                  bool with_line, char* out, std::size_t size) {
  std::size_t at = append(out, size, 0, kLineEnd);
  at = append(out, size, at, error_message(error.number()));
  at = append(out, size, at, " in ");
  if (with_line) {
    char line[16];
    int n = std::snprintf(line, sizeof line, "line %d of ", static_cast<int>(error.line()));
    at = append(out, size, at, BytesView(line, n > 0 ? static_cast<std::size_t>(n) : 0));
  }
  at = append(out, size, at, "module ");
  at = append(out, size, at, module_name);
  char address[32];
  // Both numbers are padded to four hexadecimal digits: procedure 0x1A and step 3 give
  // "001A:0003".
  int n = std::snprintf(address, sizeof address, " at address %04X:%04X", error.location().procedure,
                        error.location().step);
  at = append(out, size, at, BytesView(address, n > 0 ? static_cast<std::size_t>(n) : 0));
  return append(out, size, at, kLineEnd);
}

Bytes failure_report(const RunTimeError& error, BytesView module_name, bool with_line) {
  char report[kFailureReportSize];
  std::size_t n = format_failure_report(error, module_name, with_line, report, sizeof report);
  // Built from the returned length, as the buffer holds no terminator. This copy is the allocation
  // that format_failure_report avoids.
  return Bytes(report, n);
}

}  // namespace ti
