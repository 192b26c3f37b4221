// SPDX-License-Identifier: MIT
// When two names are one file on Windows and on macOS: the two folds as pure functions,
// on every host. A pair is one file exactly when its keys are equal.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host/name_fold.h"

namespace ti {
namespace {

struct FoldCase {
  const char* name;
  std::u16string a;
  std::u16string b;
  bool one_file;
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class WindowsFoldTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(WindowsFoldTest, TellsNamesApartAsNtfsDoes) {
  const FoldCase& c = GetParam();
  EXPECT_EQ(windows_upcase(c.a) == windows_upcase(c.b), c.one_file);
}

const FoldCase kWindowsCases[] = {
    {"AsciiLetters", u"load", u"LOAD", true},
    {"AcuteE", u"CAF\u00C9", u"caf\u00E9", true},
    {"YWithDiaeresis", u"\u0178", u"\u00FF", true},   // 0x9F and 0xFF in code page 1252
    {"SWithCaron", u"\u0160", u"\u0161", true},       // 0x8A and 0x9A
    {"LigatureOE", u"\u0152", u"\u0153", true},       // 0x8C and 0x9C
    {"ZWithCaron", u"\u017D", u"\u017E", true},       // 0x8E and 0x9E
    {"GreekSigmaAndFinalSigma", u"\u03A3", u"\u03C2", true},
    {"Cyrillic", u"\u0414\u0410", u"\u0434\u0430", true},
    {"SharpSIsNoTwoLetters", u"STRASSE", u"stra\u00DFe", false},
    {"OtherLetters", u"CAFE", u"CAF\u00C9", false},
    {"DigitsAndSigns", u"A~1", u"A~2", false},
};

INSTANTIATE_TEST_SUITE_P(Pairs, WindowsFoldTest, ::testing::ValuesIn(kWindowsCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct MacCase {
  const char* name;
  std::string a;
  std::string b;
  bool one_file;
};

void PrintTo(const MacCase& c, std::ostream* os) { *os << c.name; }

class MacFoldTest : public ::testing::TestWithParam<MacCase> {};

TEST_P(MacFoldTest, TellsNamesApartAsApfsDoes) {
  const MacCase& c = GetParam();
  EXPECT_EQ(mac_name_key(c.a) == mac_name_key(c.b), c.one_file);
}

const MacCase kMacCases[] = {
    {"AsciiLetters", "load", "LOAD", true},
    {"PrecomposedAndCombining", "caf\xC3\xA9", "cafe\xCC\x81", true},
    {"CapitalPrecomposedAndSmallCombining", "CAF\xC3\x89", "cafe\xCC\x81", true},
    {"SharpSAndTwoLetters", "STRASSE", "stra\xC3\x9F" "e", true},
    {"AngstromRing", "\xC3\x85", "a\xCC\x8A", true},
    {"GreekSigmaAndFinalSigma", "\xCE\xA3", "\xCF\x82", true},
    {"Cyrillic", "\xD0\x94\xD0\x90", "\xD0\xB4\xD0\xB0", true},  // U+0414 U+0410, small
    {"OtherAccents", "caf\xC3\xA9", "caf\xC3\xA8", false},
    {"AccentOrNone", "cafe", "caf\xC3\xA9", false},
    // Bytes that are no UTF-8 are compared as they are.
    {"NoUtf8SameBytes", "A\xAE" "B", "a\xAE" "b", true},
    {"NoUtf8OtherBytes", "A\xAE" "B", "A\xAF" "B", false},
    // An overlong form of "A" is no letter: its bytes stay as they are.
    {"OverlongIsNoLetter", "\xE0\x81\x81", "a", false},
};

INSTANTIATE_TEST_SUITE_P(Pairs, MacFoldTest, ::testing::ValuesIn(kMacCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SimpleUpperCase, MapsOneCodePointToOne) {
  EXPECT_EQ(simple_upper_case(U'a'), U'A');
  EXPECT_EQ(simple_upper_case(U'\u00E9'), U'\u00C9');
  EXPECT_EQ(simple_upper_case(U'\u00DF'), U'\u00DF');  // no capital of its own here
  EXPECT_EQ(simple_upper_case(U'\u00F7'), U'\u00F7');  // the division sign is no letter
  EXPECT_EQ(simple_upper_case(U'\u0101'), U'\u0100');
  EXPECT_EQ(simple_upper_case(U'\u0100'), U'\u0100');
  EXPECT_EQ(simple_upper_case(U'7'), U'7');
}

}  // namespace
}  // namespace ti
