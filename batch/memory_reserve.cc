// SPDX-License-Identifier: MIT
#include "batch/memory_reserve.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "batch/exit_status.h"
#include "batch/failure_report.h"
#include "base/steps.h"

namespace ti {
namespace {

// Far more than the failure, the report and the key prompt take.
constexpr std::size_t kReserveSize = 16 * 1024;

void* g_reserve = nullptr;

// The last resort's report, and where it goes: made ready while memory was there.
Host* g_host = nullptr;
char g_report[kFailureReportSize];
std::size_t g_report_size = 0;

// Called by operator new when the host has no memory left for it.
void give_back_reserve_and_fail() {
  std::free(g_reserve);
  g_reserve = nullptr;
  throw std::bad_alloc();
}

// std::terminate without an exception, or with an allocation failure that nothing
// caught, means that memory ran out where a failure could not even be thrown. Anything
// else is a fault of the program and ends as the run-time would end it.
bool out_of_memory_ends_the_run() {
  static bool entered = false;
  if (entered) return true;  // the check below itself ran out of memory
  entered = true;
  std::exception_ptr current = std::current_exception();
  if (!current) return true;
  try {
    std::rethrow_exception(current);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::length_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::terminate_handler g_previous_terminate = nullptr;

[[noreturn]] void end_when_out_of_memory() {
  if (!out_of_memory_ends_the_run()) {
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
  }
  if (g_host) {
    g_host->write_output(g_report, g_report_size);
  } else {
    // Before the run has begun: the program's own message.
    std::fputs("Out of memory\n", stderr);
  }
  std::_Exit(kExitFailure);
}

// From the start of the program on, before anything else allocates.
const bool g_terminate_handler_set = [] {
  g_previous_terminate = std::set_terminate(end_when_out_of_memory);
  return true;
}();

}  // namespace

MemoryReserve::MemoryReserve(Host& host, BytesView module_name, bool with_line) {
  RunTimeError error(err::out_of_memory);
  error.locate(Line::before_output, CodeLocation{procedure::run_batch, 0});
  g_report_size = format_failure_report(error, module_name, with_line, g_report, sizeof g_report);
  g_host = &host;
  g_reserve = std::malloc(kReserveSize);
  previous_ = std::set_new_handler(give_back_reserve_and_fail);
}

MemoryReserve::~MemoryReserve() {
  std::set_new_handler(previous_);
  std::free(g_reserve);
  g_reserve = nullptr;
  g_host = nullptr;
}

}  // namespace ti
