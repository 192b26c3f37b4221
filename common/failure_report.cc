/*
 * Builds the report as one string from the error's number, line and location, and leaves writing
 * it to the caller.
 */
#include "common/failure_report.h"

#include <cstdio>

#include "common/error_table.h"

namespace ti {

Bytes failure_report(const RunTimeError& error, BytesView module_name, bool with_line) {
  Bytes report(kLineEnd);
  report += error_message(error.number());
  report += " in ";
  if (with_line) {
    report += "line ";
    report += std::to_string(static_cast<int>(error.line()));
    report += " of ";
  }
  report += "module ";
  report += module_name;
  char address[16];
  // Padded with zeros to four upper-case hex digits each: step 10 prints as 000A.
  std::snprintf(address, sizeof address, "%04X:%04X", error.location().procedure,
                error.location().step);
  report += " at address ";
  report += address;
  report += kLineEnd;
  return report;
}

}  // namespace ti
