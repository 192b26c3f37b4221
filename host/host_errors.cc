// SPDX-License-Identifier: MIT
#include "host/host_errors.h"

#include <cerrno>
#include <iterator>
#include <utility>

#include "base/run_time_error.h"

namespace ti {
namespace {

using Op = HostOperation;

// kAny marks a row that applies to every operation.
constexpr int kAny = -1;

struct Row {
  int operation;  // static_cast<int>(HostOperation) or kAny
  int errno_value;
  int number;
};

constexpr int op(Op o) { return static_cast<int>(o); }

// Read in order; the first row that matches wins.
constexpr Row kRows[] = {
    // Starting the command interpreter: too little memory is error 7, anything else 5.
    {op(Op::run_program), ENOMEM, err::out_of_memory},
    {op(Op::run_program), EAGAIN, err::out_of_memory},
    {op(Op::run_program), kAny, err::illegal_function_call},

    // An output file whose name is a link (never followed): access refused.
    {op(Op::open_output), ELOOP, err::path_file_access},

    // Names that do not exist. A file being created has only its directory to miss.
    {op(Op::make_directory), ENOENT, err::path_not_found},
    {op(Op::open_output), ENOENT, err::path_not_found},
    {kAny, ENOENT, err::file_not_found},
    {kAny, ENOTDIR, err::path_not_found},
    {kAny, ELOOP, err::path_not_found},
    {kAny, ENAMETOOLONG, err::bad_file_name},

    // A name that exists already, or access the host refuses.
    {kAny, EEXIST, err::path_file_access},
    {kAny, EISDIR, err::path_file_access},
    {kAny, EACCES, err::path_file_access},
    {kAny, EPERM, err::path_file_access},

    // Held by another program, or a write-protected (read-only) file system.
    {kAny, ETXTBSY, err::permission_denied},
    {kAny, EBUSY, err::permission_denied},
    {kAny, EROFS, err::permission_denied},

    {kAny, ENOSPC, err::disk_full},
#ifdef EDQUOT
    {kAny, EDQUOT, err::disk_full},
#endif
    {kAny, EFBIG, err::disk_full},
    {kAny, EMFILE, err::too_many_files},
    {kAny, ENFILE, err::too_many_files},
    {kAny, ENOMEM, err::out_of_memory},
    {kAny, ENXIO, err::disk_not_ready},
    {kAny, ENODEV, err::disk_not_ready},
#ifdef ENOMEDIUM
    {kAny, ENOMEDIUM, err::disk_not_ready},
#endif
#ifdef EMEDIUMTYPE
    {kAny, EMEDIUMTYPE, err::disk_media_error},
#endif
    {kAny, EIO, err::device_io_error},

    // Whatever else the host says.
    {op(Op::open_existing), kAny, err::path_file_access},
    {op(Op::open_output), kAny, err::path_file_access},
    {op(Op::make_directory), kAny, err::path_not_found},
    {op(Op::remove), kAny, err::path_file_access},
    {kAny, kAny, err::device_io_error},
};

}  // namespace

int error_for(HostOperation operation, int errno_value) {
  for (const Row& row : kRows) {
    if (row.operation != kAny && row.operation != op(operation)) continue;
    if (row.errno_value != kAny && row.errno_value != errno_value) continue;
    return row.number;
  }
  return err::device_io_error;
}

void raise_host_error(HostOperation operation, int errno_value) {
  ErrorContext context;
  context.host_error = errno_value;
  raise_error(error_for(operation, errno_value), std::move(context));
}

}  // namespace ti
