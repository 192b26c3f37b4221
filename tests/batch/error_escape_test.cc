// SPDX-License-Identifier: MIT
// What the error stream shows of a name: every byte that would break the line or that a
// terminal could act on is escaped, in a UTF-8 stream and in a single-byte code page.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "batch/error_escape.h"

namespace ti {
namespace {

// A code page of the ISO 8859 kind: the bytes 0x80 to 0x9F are the C1 controls, the
// rest of the high half text.
ErrorEncoding iso_8859_encoding() {
  ErrorEncoding encoding;
  encoding.utf8 = false;
  for (int byte = 0xA0; byte <= 0xFF; ++byte)
    encoding.high_text[static_cast<std::size_t>(byte - 0x80)] = true;
  return encoding;
}

struct EscapeCase {
  const char* name;
  std::string text;
  std::string utf8;       // as a UTF-8 stream shows it
  std::string code_page;  // as a stream in a single-byte code page shows it
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class ErrorEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(ErrorEscapeTest, LeavesNothingThatBreaksTheLineOrActsOnATerminal) {
  const EscapeCase& c = GetParam();
  Bytes utf8, code_page;
  append_escaped(utf8, c.text, ErrorEncoding{});
  append_escaped(code_page, c.text, iso_8859_encoding());
  EXPECT_EQ(utf8, c.utf8);
  EXPECT_EQ(code_page, c.code_page);
}

const EscapeCase kCases[] = {
    {"PlainText", "GAMES.V9:LOAD", "GAMES.V9:LOAD", "GAMES.V9:LOAD"},
    {"CarriageReturn", "A\rB", "A\\rB", "A\\rB"},
    {"LineFeedThatWouldForgeASecondLine", "X\nok: clean", "X\\nok: clean", "X\\nok: clean"},
    {"Tab", "A\tB", "A\\tB", "A\\tB"},
    {"EscapeSequence", "\x1B[2J", "\\x1B[2J", "\\x1B[2J"},
    {"NulAndBell", std::string("\0\x07", 2), "\\x00\\x07", "\\x00\\x07"},
    {"Delete", "A\x7F", "A\\x7F", "A\\x7F"},
    // A lone byte 0x9B is the C1 CSI in ISO 8859 and no character in UTF-8.
    {"LoneC1Byte", "A\x9B" "2J", "A\\x9B2J", "A\\x9B2J"},
    // U+009B, CSI, in UTF-8: a control in both readings.
    {"C1ControlInUtf8", "A\xC2\x9B" "2J", "A\\xC2\\x9B2J", "A\xC2\\x9B" "2J"},
    {"AccentedLetterInUtf8", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
    {"AccentedLetterInACodePage", "caf\xE9", "caf\\xE9", "caf\xE9"},
    {"SequenceCutShort", "A\xE2\x82", "A\\xE2\\x82", "A\xE2\\x82"},
    {"OverlongSlash", "\xC0\xAF", "\\xC0\\xAF", "\xC0\xAF"},
    {"NoBreakSpaceInACodePage", "X\xA0Y", "X\\xA0Y", "X\xA0Y"},
    // The signs of Latin-1 (U+00A0 to U+00BF) are the two-byte sequences led by 0xC2.
    {"SignOfLatin1InUtf8", "20\xC2\xB0" "C", "20\xC2\xB0" "C", "20\xC2\xB0" "C"},
    // U+009F, the last C1 control.
    {"LastC1ControlInUtf8", "\xC2\x9F", "\\xC2\\x9F", "\xC2\\x9F"},
    {"LeadWithoutItsSequence", "\xC3" "A", "\\xC3A", "\xC3" "A"},
    // U+002F in three bytes, a surrogate, and a code point past U+10FFFF: no characters.
    {"OverlongThreeByteSlash", "\xE0\x80\xAF", "\\xE0\\x80\\xAF", "\xE0\\x80\xAF"},
    {"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80", "\xED\xA0\\x80"},
    {"PastTheLastCodePoint", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\xF4\\x90\\x80\\x80"},
};

INSTANTIATE_TEST_SUITE_P(Texts, ErrorEscapeTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A code page whose bytes from 0x80 on are characters where the host says so (code page
// 1252: 0x80 the euro sign, 0x81 none).
TEST(ErrorEscapeInACodePage, KeepsWhatThePageHoldsAsCharacters) {
  ErrorEncoding page_1252 = iso_8859_encoding();
  page_1252.high_text[0x80 - 0x80] = true;
  Bytes shown;
  append_escaped(shown, "\x80uro \x81 \xE9", page_1252);
  EXPECT_EQ(shown, "\x80uro \\x81 \xE9");
}

}  // namespace
}  // namespace ti
