// SPDX-License-Identifier: MIT
// The memory put aside for reporting that memory ran out: the first allocation that the
// host cannot meet gives it back before it fails, and where not even a failure can be
// thrown, the last resort writes the report of error 7 on standard output (the
// console), with the exit status of a failure report and nothing on the error stream;
// any other end through std::terminate stays an abort.
//
// POSIX only (left out of the Windows build in tests/CMakeLists.txt): the memory in use
// is asked of the C library (glibc) or of the sanitizer's allocator, and the death tests
// redirect the child's standard output to a file by its descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "batch/memory_reserve.h"
#include "host/native_host.h"
#include "tests/fixtures/address_sanitizer.h"
#include "tests/fixtures/scratch_dir.h"

#if defined(TI_ADDRESS_SANITIZER)
#include <sanitizer/allocator_interface.h>
#endif

namespace ti::testing {
namespace {

// The bytes that the program has allocated and not yet given back.
std::size_t bytes_in_use() {
#if defined(TI_ADDRESS_SANITIZER)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

constexpr std::size_t kLeastReserve = 8 * 1024;

TEST(MemoryReserve, IsGivenBackWhenMemoryRunsOut) {
  std::new_handler before = std::get_new_handler();
  {
    MemoryReserve reserve(native_host(), "UNSPOOL ", true);
    std::new_handler handler = std::get_new_handler();
    ASSERT_NE(handler, nullptr);
    ASSERT_NE(handler, before);
    std::size_t held = bytes_in_use();
    EXPECT_THROW(handler(), std::bad_alloc);
    std::size_t given_back = held - bytes_in_use();
    EXPECT_GE(given_back, kLeastReserve) << "the reserve is freed before the failure";
    // Called again, with nothing left to give back, it fails at once all the same.
    EXPECT_THROW(handler(), std::bad_alloc);
  }
  EXPECT_EQ(std::get_new_handler(), before) << "the handler before the run is back";
}

// Runs body with standard output redirected into path.
template <typename Body>
void with_output_to(const std::string& path, Body body) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) std::_Exit(99);
  body();
}

[[noreturn]] void terminate_while_handling(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (...) {
    std::terminate();
  }
}

TEST(MemoryReserveDeathTest, TheLastResortReportGoesToStandardOutput) {
  ScratchDir scratch;
  const std::string console = scratch / "console";
  EXPECT_EXIT(with_output_to(console,
                             [] {
                               MemoryReserve reserve(native_host(), "UNSPOOL ", true);
                               terminate_while_handling(std::make_exception_ptr(std::bad_alloc()));
                             }),
              ::testing::ExitedWithCode(1), "^$");
  EXPECT_EQ(read_file(console),
            "\r\nOut of memory in line 0 of module UNSPOOL  at address 0001:0000\r\n");

  EXPECT_EXIT(with_output_to(console,
                             [] {
                               MemoryReserve reserve(native_host(), "RETRACK ", false);
                               terminate_while_handling(
                                   std::make_exception_ptr(std::length_error("too long")));
                             }),
              ::testing::ExitedWithCode(1), "^$");
  EXPECT_EQ(read_file(console), "\r\nOut of memory in module RETRACK  at address 0001:0000\r\n");
}

TEST(MemoryReserveDeathTest, AnyOtherTerminationStaysAnAbort) {
  ScratchDir scratch;
  const std::string console = scratch / "console";
  EXPECT_EXIT(with_output_to(console,
                             [] {
                               MemoryReserve reserve(native_host(), "UNSPOOL ", true);
                               terminate_while_handling(
                                   std::make_exception_ptr(std::runtime_error("a fault")));
                             }),
              ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EQ(read_file(console), "") << "no report for a fault of the program";
}

}  // namespace
}  // namespace ti::testing
