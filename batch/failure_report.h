// SPDX-License-Identifier: MIT
#pragma once
// The failure report that ends a run:
//
//   CR LF, message, " in ", ["line " N " of "], "module " NAME8, " at address " PPPP:SSSS, CR LF
//
// The line part appears only in a program with a failure handler (UNSPOOL).
#include <cstddef>

#include "base/bytes.h"
#include "base/run_time_error.h"

namespace ti {

Bytes failure_report(const RunTimeError& error, BytesView module_name, bool with_line);

// Room for any report: the longest message, the line part, an eight-character module
// name and the address come to under 100 bytes.
inline constexpr std::size_t kFailureReportSize = 160;

// The same report written into out (size bytes, cut there), without allocating memory:
// the form used when memory has run out. Returns its length.
std::size_t format_failure_report(const RunTimeError& error, BytesView module_name,
                                  bool with_line, char* out, std::size_t size);

}  // namespace ti
