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
//
// Standard output may also carry data alone (a catalogue for scripts, a file's
// contents): then the console's own lines go to the error stream, and the data goes out
// byte for byte through write_data.
//
// A write to standard output that fails ends the run at once (StandardOutputFailed), in
// every use: what was asked for was not delivered. A closed pipe is the one exception
// where the console is the system's console: its reader has gone, and the batch goes on
// as it would with nobody watching.
#include <cstddef>

#include "base/bytes.h"
#include "batch/error_escape.h"
#include "host/host.h"

namespace ti {

// How a run uses standard output.
struct OutputUse {
  // Standard output carries data alone; the console's lines (the banner, progress,
  // a failure report) go to the error stream, as its lines do.
  bool data_alone = false;
  // Whether the banner is printed at all.
  bool banner = true;
  // A closed pipe ends the run too, with no line and status 0: the reader took what it
  // wanted and stopped (unspool -p ... | head).
  bool stop_at_closed_pipe = false;
};

// Standard output failed: errno_value is the host's cause (EPIPE for a closed pipe).
struct StandardOutputFailed {
  int errno_value;
};

class Console {
 public:
  explicit Console(Host& host);
  ~Console();

  void use(const OutputUse& use);
  const OutputUse& output_use() const { return use_; }

  void print_line(BytesView text);
  void print_text(BytesView text);
  // The failure report goes out directly, byte for byte, with no column rule.
  void write_raw(BytesView bytes);
  void flush();
  // Data for standard output, byte for byte, buffered; flush() sends it.
  void write_data(BytesView bytes);
  // From now on a failure of standard output is kept, not thrown (the end after a
  // failure, where nothing may interrupt the report).
  void hold_output_failures() { holding_ = true; }
  // The cause of standard output's failure other than a closed pipe, or 0.
  int output_failure() const { return failure_; }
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
  BytesView line_end() const;
  void write_error_buffer();
  void send_output(const char* data, std::size_t n);
  void send_console(BytesView bytes);

  Host& host_;
  bool terminal_;
  bool utf8_terminal_;
  ErrorEncoding error_encoding_;  // how the error stream's bytes are read
  std::size_t column_ = 0;
  Bytes buffer_;
  Bytes error_buffer_;
  Bytes data_;
  OutputUse use_;
  bool closed_ = false;   // standard output takes nothing more
  bool holding_ = false;  // failures are kept, not thrown
  int failure_ = 0;
};

}  // namespace ti
