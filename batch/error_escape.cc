// SPDX-License-Identifier: MIT
#include "batch/error_escape.h"

#include "batch/utf8.h"

namespace ti {
namespace {

bool is_plain_ascii(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

void append_hex_escape(Bytes& out, unsigned char byte) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

void append_escape(Bytes& out, unsigned char byte) {
  switch (byte) {
    case '\r': out += "\\r"; break;
    case '\n': out += "\\n"; break;
    case '\t': out += "\\t"; break;
    default: append_hex_escape(out, byte);
  }
}

}  // namespace

void append_escaped(Bytes& out, BytesView text, const ErrorEncoding& encoding) {
  for (std::size_t at = 0; at < text.size();) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (is_plain_ascii(byte)) {
      // A run of characters shown as they are goes across whole.
      std::size_t end = at + 1;
      while (end < text.size() && is_plain_ascii(static_cast<unsigned char>(text[end]))) ++end;
      out.append(text.substr(at, end - at));
      at = end;
      continue;
    }
    if (byte < 0x80) {
      append_escape(out, byte);
      ++at;
      continue;
    }
    if (!encoding.utf8) {
      if (encoding.high_text[byte - 0x80u])
        out += text[at];
      else
        append_hex_escape(out, byte);
      ++at;
      continue;
    }
    std::size_t length = utf8_sequence_length(text, at);
    if (length == 0 || (length == 2 && is_utf8_c1_control(text, at))) {
      // No character, or a control: each of its bytes escaped.
      std::size_t bytes = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < bytes; ++i)
        append_hex_escape(out, static_cast<unsigned char>(text[at + i]));
      at += bytes;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
}

}  // namespace ti
