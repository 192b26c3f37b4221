// SPDX-License-Identifier: MIT
#include "host/name_fold.h"

#include <algorithm>
#include <cstdint>

#include "host/name_fold_tables.h"

namespace ti {
namespace {

using name_fold::CaseRun;
using name_fold::Expansion;

// The run of table that holds c, or null: runs are sorted and do not overlap.
const CaseRun* run_of(const CaseRun* table, std::size_t count, char32_t c) {
  const CaseRun* end = table + count;
  const CaseRun* run = std::upper_bound(
      table, end, c, [](char32_t value, const CaseRun& r) { return value < r.first; });
  if (run == table) return nullptr;
  --run;
  if (c > run->last || (c - run->first) % run->stride != 0) return nullptr;
  return run;
}

char32_t mapped(const CaseRun* table, std::size_t count, char32_t c) {
  const CaseRun* run = run_of(table, count, c);
  return run ? static_cast<char32_t>(static_cast<std::int64_t>(c) + run->delta) : c;
}

const Expansion* expansion_of(const Expansion* table, std::size_t count, char32_t c) {
  const Expansion* end = table + count;
  const Expansion* found = std::lower_bound(
      table, end, c, [](const Expansion& e, char32_t value) { return e.from < value; });
  return found != end && found->from == c ? found : nullptr;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point of the well-formed UTF-8 sequence at text[at] and its length, or a
// length of 0.
std::size_t decode_utf8(std::string_view text, std::size_t at, char32_t& c) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  unsigned char lead = byte(0);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                                     : lead >= 0xE0 && lead <= 0xEF   ? 3
                                     : lead >= 0xF0 && lead <= 0xF4   ? 4
                                                                      : 0;
  if (length == 0 || at + length > text.size()) return 0;
  c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  // No overlong form, no surrogate, nothing past U+10FFFF.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
  return length;
}

// c case-folded, onto out.
void append_folded(std::string& out, char32_t c) {
  if (const Expansion* e = expansion_of(name_fold::kLongCaseFold, name_fold::kLongCaseFolds, c)) {
    for (char32_t part : e->to)
      if (part) append_utf8(out, part);
    return;
  }
  append_utf8(out, mapped(name_fold::kCaseFold, name_fold::kCaseFoldRuns, c));
}

}  // namespace

char32_t simple_upper_case(char32_t c) {
  return mapped(name_fold::kUpperCase, name_fold::kUpperCaseRuns, c);
}

std::u16string windows_upcase(std::u16string_view name) {
  std::u16string key;
  key.reserve(name.size());
  // Unit by unit: a surrogate is no letter, and stays.
  for (char16_t unit : name) key += static_cast<char16_t>(simple_upper_case(unit));
  return key;
}

std::string mac_name_key(std::string_view utf8) {
  std::string key;
  key.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t c = 0;
    std::size_t length = decode_utf8(utf8, at, c);
    if (length == 0) {
      key += utf8[at++];
      continue;
    }
    at += length;
    // Decomposed first, then each part folded: a capital with an accent meets the small
    // letter with the combining accent.
    if (const Expansion* e = expansion_of(name_fold::kDecomposition, name_fold::kDecompositions, c)) {
      for (char32_t part : e->to)
        if (part) append_folded(key, part);
    } else {
      append_folded(key, c);
    }
  }
  return key;
}

}  // namespace ti
