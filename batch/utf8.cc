// SPDX-License-Identifier: MIT
#include "batch/utf8.h"

namespace ti {
namespace {

// A position past the end is out of range, so a sequence cut short by the end of text gives 0.
bool in_range(BytesView text, std::size_t at, unsigned char low, unsigned char high) {
  if (at >= text.size()) return false;
  auto byte = static_cast<unsigned char>(text[at]);
  return byte >= low && byte <= high;
}

}  // namespace

std::size_t utf8_sequence_length(BytesView text, std::size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  unsigned char low = 0x80, high = 0xBF;
  std::size_t length = 0;
  // C0 and C1 could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    // ED A0 80 would be U+D800, the first surrogate.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // F4 90 80 80 would be U+110000, one past the last code point.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (!in_range(text, at + 1, low, high)) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!in_range(text, at + i, 0x80, 0xBF)) return 0;
  return length;
}

}  // namespace ti
