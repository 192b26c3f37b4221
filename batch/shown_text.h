// SPDX-License-Identifier: MIT
#pragma once
// Text put out for a reader with the bytes that must not reach the reader put in other
// form: the one walk of the console's terminal text and of the error stream's escapes,
// which differ only in which bytes go across as they are and in what stands for the
// others. A run of bytes that go across goes across whole (a name is mostly one such
// run). Read as UTF-8, every well-formed character from 0x80 on goes across too, but a
// C1 control (which a terminal may take as a command); what stands in for the rest is
// asked for a piece at a time: a byte, or the two bytes of a C1 control.
#include <cstddef>

#include "base/bytes.h"
#include "batch/utf8.h"

namespace ti {

// How the reading side takes bytes: as UTF-8, or each byte a character of a code page.
enum class TextEncoding { utf8, code_page };

// Appends text to out. shown(byte) says which bytes go across as they are; read as UTF-8
// it says no to every byte from 0x80 on, which the UTF-8 sequences decide.
// replace(out, piece) appends what stands for a piece that does not go across.
template <typename Shown, typename Replace>
void append_shown(Bytes& out, BytesView text, TextEncoding encoding, Shown shown,
                  Replace replace) {
  for (std::size_t at = 0; at < text.size();) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (shown(byte)) {
      std::size_t end = at + 1;
      while (end < text.size() && shown(static_cast<unsigned char>(text[end]))) ++end;
      out.append(text.substr(at, end - at));
      at = end;
      continue;
    }
    if (encoding == TextEncoding::code_page || byte < 0x80) {
      replace(out, text.substr(at, 1));
      ++at;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      replace(out, text.substr(at, 1));  // no character
      ++at;
    } else if (length == 2 && is_utf8_c1_control(text, at)) {
      replace(out, text.substr(at, length));
      at += length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
}

}  // namespace ti
