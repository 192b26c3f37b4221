// SPDX-License-Identifier: MIT
#pragma once
// The map of host failures (errno) onto the error table, kept in one place.
namespace ti {

enum class HostOperation {
  open_existing,   // opening a file that must be there: an image, the listing file
  open_output,     // creating or emptying an output file
  read,
  write,           // writes and the flush at closing
  make_directory,
  remove,
  run_program,
};

// The error number for errno_value (positive) failing operation.
int error_for(HostOperation operation, int errno_value);

// Raises the error for errno_value failing operation, with the errno as its cause.
[[noreturn]] void raise_host_error(HostOperation operation, int errno_value);

}  // namespace ti
