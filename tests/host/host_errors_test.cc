// SPDX-License-Identifier: MIT
// The error numbers that host failures (errno values) become, operation by operation: the
// message a user reads when the host refuses, runs out of room or loses a device.
#include "host/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "base/error_table.h"

namespace ti {
namespace {

using Op = HostOperation;

struct ErrnoCase {
  Op operation;
  int errno_value;
  const char* errno_name;
  int number;  // in the error table
};

// A row, with the errno's name for the test's name.
#define ROW(operation, errno_value, number) \
  ErrnoCase { Op::operation, errno_value, #errno_value, number }

const char* operation_name(Op operation) {
  switch (operation) {
    case Op::open_existing: return "open_existing";
    case Op::open_output: return "open_output";
    case Op::read: return "read";
    case Op::write: return "write";
    case Op::make_directory: return "make_directory";
    case Op::remove: return "remove";
    case Op::run_program: return "run_program";
  }
  return "?";
}

void PrintTo(const ErrnoCase& c, std::ostream* os) {
  *os << operation_name(c.operation) << " " << c.errno_name;
}

const ErrnoCase kCases[] = {
    // Opening an image or the listing file.
    ROW(open_existing, ENOENT, 53),        // File not found
    ROW(open_existing, ENOTDIR, 76),       // Path not found
    ROW(open_existing, ELOOP, 76),
    ROW(open_existing, ENAMETOOLONG, 64),  // Bad file name
    ROW(open_existing, EACCES, 75),        // Path/File access error
    ROW(open_existing, EPERM, 75),
    ROW(open_existing, EISDIR, 75),
    ROW(open_existing, ETXTBSY, 70),       // Permission denied: held by another program
    ROW(open_existing, EBUSY, 70),
    ROW(open_existing, EMFILE, 67),        // Too many files
    ROW(open_existing, ENFILE, 67),
    ROW(open_existing, ENOMEM, 7),         // Out of memory
    ROW(open_existing, ENXIO, 71),         // Disk not ready
    ROW(open_existing, ENODEV, 71),
    ROW(open_existing, EIO, 57),           // Device I/O error
    ROW(open_existing, EINVAL, 75),        // anything else: access refused

    // Creating or emptying an output file.
    ROW(open_output, ENOENT, 76),          // only its directory can be missing
    ROW(open_output, ELOOP, 75),           // a link in its place is never followed
    ROW(open_output, ENOTDIR, 76),
    ROW(open_output, EEXIST, 75),
    ROW(open_output, EISDIR, 75),
    ROW(open_output, EACCES, 75),
    ROW(open_output, EPERM, 75),
    ROW(open_output, EROFS, 70),           // a write-protected disk
    ROW(open_output, ETXTBSY, 70),
    ROW(open_output, ENOSPC, 61),          // Disk full
#ifdef EDQUOT
    ROW(open_output, EDQUOT, 61),
#endif
    ROW(open_output, EMFILE, 67),
    ROW(open_output, ENFILE, 67),
    ROW(open_output, EINVAL, 75),

    ROW(read, EIO, 57),
#ifdef ENOMEDIUM
    ROW(read, ENOMEDIUM, 71),               // no medium in the drive
#endif
#ifdef EMEDIUMTYPE
    ROW(read, EMEDIUMTYPE, 72),             // Disk-media error: a medium not recognised
#endif
    ROW(read, EACCES, 75),
    ROW(read, ENXIO, 71),
    ROW(read, ENODEV, 71),
    ROW(read, EBUSY, 70),
    ROW(read, EINVAL, 57),                 // anything else: a device failure

    // Writes, and the write-out at the close.
    ROW(write, ENOSPC, 61),
#ifdef EDQUOT
    ROW(write, EDQUOT, 61),
#endif
    ROW(write, EFBIG, 61),
    ROW(write, EIO, 57),
    ROW(write, EACCES, 75),
    ROW(write, EPERM, 75),
    ROW(write, EROFS, 70),
    ROW(write, ENXIO, 71),
    ROW(write, EINVAL, 57),

    ROW(make_directory, EEXIST, 75),       // reused by UNSPOOL
    ROW(make_directory, ENOENT, 76),
    ROW(make_directory, ENOTDIR, 76),
    ROW(make_directory, EACCES, 75),
    ROW(make_directory, EROFS, 70),
    ROW(make_directory, ENOSPC, 61),
#ifdef EDQUOT
    ROW(make_directory, EDQUOT, 61),
#endif
    ROW(make_directory, EINVAL, 76),       // anything else: path not found

    ROW(remove, ENOENT, 53),
    ROW(remove, EACCES, 75),
    ROW(remove, EPERM, 75),
    ROW(remove, EBUSY, 70),
    ROW(remove, EROFS, 70),
    ROW(remove, EINVAL, 75),

    // Starting the command interpreter: too little memory is 7, anything else 5.
    ROW(run_program, ENOMEM, 7),
    ROW(run_program, EAGAIN, 7),
    ROW(run_program, ENOENT, 5),
    ROW(run_program, EACCES, 5),
    ROW(run_program, ENOEXEC, 5),
    ROW(run_program, E2BIG, 5),
};

#undef ROW

class HostErrorTest : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(HostErrorTest, MapsOntoTheErrorTable) {
  const ErrnoCase& c = GetParam();
  int number = error_for(c.operation, c.errno_value);
  EXPECT_EQ(number, c.number) << error_message(number) << " instead of "
                              << error_message(c.number);
}

INSTANTIATE_TEST_SUITE_P(
    Errnos, HostErrorTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<ErrnoCase>& param_info) {
      return std::string(operation_name(param_info.param.operation)) + "_" + param_info.param.errno_name;
    });

}  // namespace
}  // namespace ti
