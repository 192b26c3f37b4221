// SPDX-License-Identifier: MIT
#pragma once
// When two names are one file, as the host's file systems see it: the key that two
// names share exactly when the file system takes them for one. Pure functions, one a
// host, so that each can be tested everywhere.
//
// - Windows (NTFS, FAT, exFAT) compares the UTF-16 code units of names each upper-cased
//   by itself (its up-case table): "CAFÉ" and "café" are one file, "STRASSE" and
//   "straße" two.
// - macOS (APFS, HFS+) compares names of UTF-8 case-folded and in one normal form: a
//   precomposed "é" and "e" followed by a combining acute accent are one name, and so
//   are "straße" and "STRASSE".
//
// The tables hold the Latin, Greek and Cyrillic letters (name_fold_tables.h); a code
// point beyond them counts as itself, which can only make two names that the file
// system would take for one count as two where the letters are of another script.
#include <string>
#include <string_view>

namespace ti {

// Each code unit upper-cased by itself, as Windows compares names.
std::u16string windows_upcase(std::u16string_view name);

// The name's key on macOS: its UTF-8 decomposed (NFD) and case-folded. Bytes that are no
// UTF-8 are kept as they are.
std::string mac_name_key(std::string_view utf8);

// The code point's simple upper-case letter, or itself.
char32_t simple_upper_case(char32_t c);

}  // namespace ti
