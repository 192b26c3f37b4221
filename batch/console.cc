// SPDX-License-Identifier: MIT
#include "batch/console.h"

#include <cerrno>
#include <cstring>

#include "batch/error_escape.h"
#include "batch/shown_text.h"

namespace ti {
namespace {

constexpr std::size_t kLineWidth = 80;
constexpr std::size_t kLongText = 256;  // a text this long never joins a started line
constexpr std::size_t kFlushAt = 16 * 1024;

// On a terminal, text goes out as the terminal would show it: UTF-8 (host file names are
// mostly UTF-8 here) as it is, but nothing that a terminal takes as a command, since a
// name from a disk may hold any byte. A C0 control other than CR and LF, DEL and a C1
// control (U+0080 to U+009F, in UTF-8 C2 80 to C2 9F) are each shown as one "?"; so is
// every byte that is not part of a well-formed UTF-8 sequence (a lone continuation byte
// such as 0x9B, a sequence cut short, an overlong form, a surrogate, a code point past
// U+10FFFF), one "?" per byte. The column still counts the bytes of the text.
bool is_c0_control(unsigned char byte) {
  return (byte < 0x20 && byte != '\r' && byte != '\n') || byte == 0x7F;
}

bool is_plain_ascii(unsigned char byte) { return byte < 0x80 && !is_c0_control(byte); }

void append_question_mark(Bytes& out, BytesView) { out += '?'; }

void append_for_terminal(Bytes& out, BytesView text) {
  append_shown(out, text, TextEncoding::utf8, is_plain_ascii, append_question_mark);
}

// A terminal in a single-byte code page shows every byte from 0x80 on as a character of
// its page (0x9B there is a letter, not a command): only the C0 controls and DEL go.
void append_for_code_page_terminal(Bytes& out, BytesView text) {
  append_shown(out, text, TextEncoding::code_page,
               [](unsigned char byte) { return !is_c0_control(byte); }, append_question_mark);
}

// The first CR or LF of text from at on, or its size: two scans of the library's, which
// go a word or more at a time.
std::size_t next_line_end(BytesView text, std::size_t at) {
  const char* start = text.data() + at;
  const std::size_t rest = text.size() - at;
  const void* cr = std::memchr(start, '\r', rest);
  const void* lf = std::memchr(start, '\n', cr ? static_cast<const char*>(cr) - start : rest);
  const void* end = lf ? lf : cr;
  return end ? static_cast<std::size_t>(static_cast<const char*>(end) - text.data()) : text.size();
}

ErrorEncoding error_encoding_of(Host& host) {
  ErrorEncoding encoding;
  encoding.utf8 = host.error_stream_is_utf8();
  if (!encoding.utf8)
    for (int byte = 0x80; byte <= 0xFF; ++byte)
      encoding.high_text[static_cast<std::size_t>(byte - 0x80)] =
          host.high_byte_is_text(static_cast<unsigned char>(byte));
  return encoding;
}

}  // namespace

Console::Console(Host& host)
    : host_(host),
      terminal_(host.output_is_terminal()),
      utf8_terminal_(terminal_ && host.terminal_is_utf8()),
      error_encoding_(error_encoding_of(host)) {}

Console::~Console() {
  holding_ = true;
  flush();
}

void Console::use(const OutputUse& use) {
  use_ = use;
  // Lines for the error stream are shown there as diagnostics are: as a terminal would.
  if (use_.data_alone) terminal_ = utf8_terminal_ = true;
}

void Console::print_line(BytesView text) {
  print(text);
  put(line_end());
  column_ = 0;
  // Each completed line goes out at once, to a terminal and to a file or pipe alike: a
  // log of a run that is killed names every item that was done. One write per line.
  flush();
}

void Console::print_text(BytesView text) {
  print(text);
  if (buffer_.size() >= kFlushAt) flush();
}

void Console::print(BytesView text) {
  // Past column 80 nothing fits any more; at column 80 an empty text still does.
  if (column_ > 0 && (text.size() >= kLongText || column_ > kLineWidth ||
                      text.size() > kLineWidth - column_)) {
    put(line_end());
    column_ = 0;
  }
  if (utf8_terminal_) {
    append_for_terminal(buffer_, text);
  } else if (terminal_) {
    append_for_code_page_terminal(buffer_, text);
  } else {
    // Runs between line-end bytes go across whole.
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = next_line_end(text, at);
      buffer_.append(text.substr(at, end - at));
      if (end == text.size()) break;
      buffer_.append(line_end());
      at = end + 1;
    }
  }
  // The column counts the characters since the last line end, on a terminal too: that
  // the terminal wraps a long text onto its next screen line does not make room for the
  // next one, which then starts on a line of its own.
  column_ += text.size();
}

void Console::write_raw(BytesView bytes) {
  // Straight out, never through the buffer: the failure report may follow a failure to
  // allocate memory.
  flush();
  send_console(bytes);
}

void Console::diagnose(BytesView program, BytesView line) {
  flush();
  error_buffer_.clear();
  append_escaped(error_buffer_, program, error_encoding_);
  error_buffer_ += ": ";
  append_escaped(error_buffer_, line, error_encoding_);
  write_error_buffer();
}

// Lines of the error stream end in a line feed alone, as the lines of Unix tools do:
// the error stream is not the system's console, whose lines end in CR LF.
void Console::error_line(BytesView line) {
  flush();
  error_buffer_.clear();
  append_escaped(error_buffer_, line, error_encoding_);
  write_error_buffer();
}

// The line built in error_buffer_, whose storage serves every line of the run: an image
// cut short early has a line for every sector after the cut.
void Console::write_error_buffer() {
  error_buffer_ += '\n';
  host_.write_error(error_buffer_.data(), error_buffer_.size());
}

void Console::put(BytesView bytes) { buffer_.append(bytes); }

// The console's lines end in CR LF; on the error stream, in a line feed as its lines do.
BytesView Console::line_end() const { return use_.data_alone ? BytesView("\n") : kLineEnd; }

void Console::write_data(BytesView bytes) {
  data_.append(bytes);
  if (data_.size() >= kFlushAt) flush();
}

void Console::flush() {
  // Each buffer is emptied whether or not its write is thrown out of, and keeps its
  // storage for the next lines.
  struct Emptied {
    Bytes& bytes;
    ~Emptied() { bytes.clear(); }
  };
  if (!buffer_.empty()) {
    Emptied emptied{buffer_};
    send_console(buffer_);
  }
  if (!data_.empty()) {
    Emptied emptied{data_};
    send_output(data_.data(), data_.size());
  }
}

void Console::send_console(BytesView bytes) {
  if (use_.data_alone)
    host_.write_error(bytes.data(), bytes.size());
  else
    send_output(bytes.data(), bytes.size());
}

void Console::send_output(const char* data, std::size_t n) {
  if (closed_ || n == 0) return;
  int result = host_.write_output(data, n);
  if (result >= 0) return;
  closed_ = true;
  int cause = -result;
  if (cause == EPIPE && !use_.stop_at_closed_pipe) return;
  if (cause != EPIPE) failure_ = cause;
  if (!holding_) throw StandardOutputFailed{cause};
}

}  // namespace ti
