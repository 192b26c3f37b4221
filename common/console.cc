#include "common/console.h"

namespace ti {
namespace {

constexpr std::size_t kLineWidth = 80;
constexpr std::size_t kLongText = 256;  // a text this long never joins a started line
constexpr std::size_t kFlushAt = 16 * 1024;

// On a terminal, control bytes from a disk (a file name may hold anything) are shown as
// "?" rather than sent to the terminal as commands; CR and LF keep their meaning.
bool is_terminal_control(unsigned char byte) {
  return (byte < 0x20 && byte != '\r' && byte != '\n') || byte == 0x7F ||
         (byte >= 0x80 && byte < 0xA0);
}

}  // namespace

Console::Console(Host& host) : host_(host), terminal_(host.output_is_terminal()) {}

Console::~Console() { flush(); }

void Console::print_line(BytesView text) {
  print(text);
  put(kLineEnd);
  column_ = 0;
  // A terminal shows each line as it is done; a file or pipe gets whole buffers.
  if (terminal_ || buffer_.size() >= kFlushAt) flush();
}

void Console::print_text(BytesView text) {
  print(text);
  if (buffer_.size() >= kFlushAt) flush();
}

void Console::print(BytesView text) {
  // Past column 80 nothing fits any more; at column 80 an empty text still does.
  if (column_ > 0 && (text.size() >= kLongText || column_ > kLineWidth ||
                      text.size() > kLineWidth - column_)) {
    put(kLineEnd);
    column_ = 0;
  }
  if (terminal_) {
    for (char c : text)
      buffer_ += is_terminal_control(static_cast<unsigned char>(c)) ? '?' : c;
  } else {
    for (char c : text) {
      if (c == '\r' || c == '\n')
        buffer_.append(kLineEnd);
      else
        buffer_ += c;
    }
  }
  // The column counts the characters since the last line end, on a terminal too: that
  // the terminal wraps a long text onto its next screen line does not make room for the
  // next one, which then starts on a line of its own.
  column_ += text.size();
}

void Console::write_raw(BytesView bytes) {
  put(bytes);
  flush();
}

void Console::put(BytesView bytes) { buffer_.append(bytes); }

void Console::flush() {
  if (buffer_.empty()) return;
  host_.write_output(buffer_.data(), buffer_.size());
  buffer_.clear();
}

}  // namespace ti
