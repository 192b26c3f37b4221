#pragma once
// The failure report that ends a run:
//
//   CR LF, message, " in ", ["line " N " of "], "module " NAME8, " at address " PPPP:SSSS, CR LF
//
// The line part appears only in a program with a failure handler (UNSPOOL).
#include "common/bytes.h"
#include "common/run_time_error.h"

namespace ti {

Bytes failure_report(const RunTimeError& error, BytesView module_name, bool with_line);

}  // namespace ti
