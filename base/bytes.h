// SPDX-License-Identifier: MIT
#pragma once
// A byte string: text and sector data alike. Every byte value 0..255 passes through
// reads, writes and concatenation unchanged, so std::string is all we need.
#include <string>
#include <string_view>

namespace ti {

using Bytes = std::string;
using BytesView = std::string_view;

// The line end of every console line and listing file: carriage return, line feed.
inline constexpr BytesView kLineEnd = "\r\n";

// Only the ASCII letters a-z change; every other byte (0x80-0xFF included) stays.
inline char to_upper_ascii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline Bytes upper_ascii(BytesView text) {
  Bytes out(text);
  for (char& c : out) c = to_upper_ascii(c);
  return out;
}

}  // namespace ti
