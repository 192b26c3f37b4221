// SPDX-License-Identifier: MIT
#pragma once
// Well-formed UTF-8, as the console and the error stream check what they pass on.
#include <cstddef>

#include "base/bytes.h"

namespace ti {

// The length of the well-formed UTF-8 sequence that starts a multi-byte character at
// text[at], or 0. The second byte's range depends on the lead byte, which rules out the
// overlong forms, the surrogates and everything past U+10FFFF.
std::size_t utf8_sequence_length(BytesView text, std::size_t at);

// Whether the well-formed two-byte sequence at text[at] is a C1 control (U+0080 to
// U+009F, C2 80 to C2 9F), which a terminal may take as a command.
inline bool is_utf8_c1_control(BytesView text, std::size_t at) {
  return static_cast<unsigned char>(text[at]) == 0xC2 &&
         static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

}  // namespace ti
