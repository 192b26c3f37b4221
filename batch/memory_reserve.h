// SPDX-License-Identifier: MIT
#pragma once
// Memory put aside for reporting that memory ran out.
//
// Running out of memory is error 7 "Out of memory", reported at the step where it
// happened (steps.h) like any other failure. Raising that failure and printing its report
// need a little memory of their own: the failure itself is thrown, and the report line is
// built. So a block is put aside while a run lasts; the first allocation that the host
// cannot meet gives it back and fails with std::bad_alloc at once, which leaves room
// enough for everything from there to the end of the run.
//
// With so little memory that not even the block could be had, a failure cannot be thrown
// at all, and the run ends at once (the C++ run-time's last resort, std::terminate) with
// the report of error 7 at the front end, written from a text made ready beforehand, and
// the exit status of a failure report: a platform failure, but never an abort.
#include <new>

#include "base/bytes.h"
#include "host/host.h"

namespace ti {

class MemoryReserve {
 public:
  // The module name and the line part are those of the tool's failure reports.
  MemoryReserve(Host& host, BytesView module_name, bool with_line);
  ~MemoryReserve();
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

 private:
  std::new_handler previous_;
};

}  // namespace ti
