// SPDX-License-Identifier: MIT
#include "base/error_table.h"

#include "base/run_time_error.h"

namespace ti {
namespace {

struct Row {
  int number;
  BytesView message;
};

// Every error that a step of the two programs can raise.
constexpr Row kErrorTable[] = {
    {err::illegal_function_call, "Illegal function call"},
    {err::overflow, "Overflow"},
    {err::out_of_memory, "Out of memory"},
    {err::division_by_zero, "Division by zero"},
    {err::bad_file_name_or_number, "Bad file name or number"},
    {err::file_not_found, "File not found"},
    {err::file_already_open, "File already open"},
    {err::device_io_error, "Device I/O error"},
    {err::disk_full, "Disk full"},
    {err::input_past_end, "Input past end of file"},
    {err::bad_record_number, "Bad record number"},
    {err::bad_file_name, "Bad file name"},
    {err::too_many_files, "Too many files"},
    {err::permission_denied, "Permission denied"},
    {err::disk_not_ready, "Disk not ready"},
    {err::disk_media_error, "Disk-media error"},
    {err::path_file_access, "Path/File access error"},
    {err::path_not_found, "Path not found"},
};

}  // namespace

BytesView error_message(int number) {
  for (const Row& row : kErrorTable)
    if (row.number == number) return row.message;
  return "Unprintable error";
}

}  // namespace ti
