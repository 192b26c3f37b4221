// SPDX-License-Identifier: MIT
#pragma once
// Console output: the two print operations and the 80-column rule.
//
// The output column counts the characters printed since the last line end. A text that
// does not fit into the rest of the line (256 bytes or more, or longer than 80 minus the
// column) starts on a new line, unless the column is 0. On a terminal the text is written
// as it is (UTF-8 included, with "?" for what the terminal would take as a command) and
// the terminal wraps it; redirected to a file or pipe, every byte is kept and a byte 13 or
// 10 inside a text becomes a line end, so the file keeps CR LF lines throughout.
#include <cstddef>

#include "base/bytes.h"
#include "batch/error_escape.h"
#include "host/host.h"

namespace ti {

class Console {
 public:
  explicit Console(Host& host);
  ~Console();

  void print_line(BytesView text);
  void print_text(BytesView text);
  // The failure report goes out directly, byte for byte, with no column rule.
  void write_raw(BytesView bytes);
  void flush();
  // One line on the error stream, "<program>: <line>", as Unix tools write: standard
  // output stays the system's console. Standard output goes first, so that the two
  // streams read in order where they meet; a byte that would break the line or that a
  // terminal would take as a command is shown escaped (error_escape.h), terminal or not.
  void diagnose(BytesView program, BytesView line);
  // A line on the error stream as it is, without the program's name (the usage line).
  void error_line(BytesView line);

  std::size_t column() const { return column_; }

 private:
  void print(BytesView text);
  void put(BytesView bytes);
  void write_error_buffer();

  Host& host_;
  bool terminal_;
  bool utf8_terminal_;
  ErrorEncoding error_encoding_;  // how the error stream's bytes are read
  std::size_t column_ = 0;
  Bytes buffer_;
  Bytes error_buffer_;
};

}  // namespace ti
