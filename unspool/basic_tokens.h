// SPDX-License-Identifier: MIT
#pragma once
// The tokens of TI BASIC and Extended BASIC, as a program holds them: each keyword,
// operator and mark of punctuation is one byte from 0x81 on; bytes 0x01-0x7F are the
// characters of names and numbers as typed. Three tokens carry data after them: a quoted
// string (a length byte, then the characters), an unquoted string (the same: numbers,
// the names of CALL and SUB, the items of DATA and IMAGE), and a line number (a word).
// TI BASIC uses a subset of the values, with the same meaning.
//
// Each token belongs to a kind, which says how LIST spaces it (docs/formats.md holds the
// table): LIST writes one blank between two items where the first ends a word and the
// second starts one, and always after the items that lead what follows them (the
// statements, THEN, TO, STEP, USING, the separator "::").
#include <optional>
#include <string_view>

namespace ti::basic {

// The tokens that carry data.
inline constexpr unsigned char kQuotedString = 0xC7;
inline constexpr unsigned char kUnquotedString = 0xC8;
inline constexpr unsigned char kLineNumber = 0xC9;
// The tokens whose remark runs to the end of the line, written as it was typed.
inline constexpr unsigned char kRem = 0x9A;
inline constexpr unsigned char kTailRemark = 0x83;  // "!"
// The first byte that is a token; those below are characters.
inline constexpr unsigned char kFirstToken = 0x80;

enum class TokenKind {
  statement,    // a keyword that leads what follows it: a blank after it, always
  remark,       // REM and !: the rest of the line follows as it stands
  word,         // any other keyword: a blank only against a word on either side
  separator,    // "::": a blank before it after a word, and always one after it
  number_sign,  // "#": a blank before it after a word, none after it
  colon,        // ":": a blank before another colon, so that the two do not read as "::"
  mark,         // every other operator and mark: no blank of its own
};

struct Token {
  std::string_view text;
  TokenKind kind;
};

// The token of a byte from 0x80 on; nothing for a value that no BASIC defines.
std::optional<Token> token(unsigned char value);

}  // namespace ti::basic
