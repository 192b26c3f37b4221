// SPDX-License-Identifier: MIT
#include "batch/error_escape.h"

#include "batch/shown_text.h"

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
  // In a single-byte code page, the bytes from 0x80 on that are characters of the page.
  auto shown = [&encoding](unsigned char byte) {
    return is_plain_ascii(byte) ||
           (!encoding.utf8 && byte >= 0x80 && encoding.high_text[byte - 0x80u]);
  };
  // Each byte of what is not shown an escape of its own.
  auto escape = [](Bytes& to, BytesView piece) {
    for (char c : piece) append_escape(to, static_cast<unsigned char>(c));
  };
  append_shown(out, text, encoding.utf8 ? TextEncoding::utf8 : TextEncoding::code_page, shown,
               escape);
}

}  // namespace ti
