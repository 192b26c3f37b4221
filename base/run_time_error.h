// SPDX-License-Identifier: MIT
#pragma once
// The one failure type of both programs. A failing file, text, arithmetic or command
// operation raises a RunTimeError with a number from the error table; it does not return
// to the step that called it. The step runner (steps.h) stamps the error with the line
// number and code location of the failing step on its way out, and the front end prints
// the failure report (failure_report.h).
#include <cstdint>
#include <exception>
#include <utility>

#include "base/bytes.h"

namespace ti {

// Error numbers that the programs raise; messages live in error_table.cc.
namespace err {
inline constexpr int illegal_function_call = 5;
inline constexpr int overflow = 6;
inline constexpr int out_of_memory = 7;
inline constexpr int division_by_zero = 11;
inline constexpr int bad_file_name_or_number = 52;
inline constexpr int file_not_found = 53;
inline constexpr int file_already_open = 55;
inline constexpr int device_io_error = 57;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int bad_record_number = 63;
inline constexpr int bad_file_name = 64;
inline constexpr int too_many_files = 67;
inline constexpr int permission_denied = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media_error = 72;
inline constexpr int path_file_access = 75;
inline constexpr int path_not_found = 76;
}  // namespace err

// Where a failing operation lies: the number of its procedure and of its step. The
// report prints both as four hexadecimal digits, "PPPP:SSSS".
struct CodeLocation {
  std::uint16_t procedure = 0;
  std::uint16_t step = 0;
};

// Line numbers of UNSPOOL's steps: 0 up to the volume check of an image, 100 from the
// creation of its output directory on and for the end of the batch.
enum class Line : int { before_output = 0, output = 100 };

// What a failure was about, for the line on the error stream that follows the report
// (the report itself names only the error number and the code location). Each layer
// fills in what it knows where the failure happens: the host layer its cause (errno),
// the file layer the name as the tool spoke it, a tool what the user can do about it.
// Fields already set are kept, so the innermost layer wins. Every field has an
// initializer, so that designated initializers may leave any of them out.
struct ErrorContext {
  Bytes object{};      // "GAMES\LOAD", "~~~~~~~~.~~~", a pattern; empty when unknown
  int host_error = 0;  // the host's errno for the failure, 0 when the host gave none
  Bytes cause{};       // own words, where no host error says it ("the file is read-only")
  Bytes hint{};        // what to do about it, or empty

  bool empty() const { return object.empty() && host_error == 0 && cause.empty(); }
  // Fills in every field still empty from more.
  void add(const ErrorContext& more) {
    if (object.empty()) object = more.object;
    if (host_error == 0) host_error = more.host_error;
    if (cause.empty()) cause = more.cause;
    if (hint.empty()) hint = more.hint;
  }
};

class RunTimeError : public std::exception {
 public:
  explicit RunTimeError(int number) : number_(number) {}
  RunTimeError(int number, ErrorContext context) : number_(number), context_(std::move(context)) {}

  int number() const { return number_; }
  Line line() const { return line_; }
  CodeLocation location() const { return location_; }
  bool located() const { return located_; }
  const ErrorContext& context() const { return context_; }
  ErrorContext& context() { return context_; }

  // The first step that sees the error on its way out owns it; outer steps leave it be.
  void locate(Line line, CodeLocation location) {
    if (located_) return;
    line_ = line;
    location_ = location;
    located_ = true;
  }

  const char* what() const noexcept override { return "run-time error"; }

 private:
  int number_;
  Line line_ = Line::before_output;
  CodeLocation location_{};
  bool located_ = false;
  ErrorContext context_;
};

[[noreturn]] inline void raise_error(int number) { throw RunTimeError(number); }
[[noreturn]] inline void raise_error(int number, ErrorContext context) {
  throw RunTimeError(number, std::move(context));
}

}  // namespace ti
