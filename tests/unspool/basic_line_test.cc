// SPDX-License-Identifier: MIT
// BASIC program lines listed as the TI's LIST lists them: every token, the blanks
// between the kinds of item, strings with quotes, line numbers; and lines that do not
// decode, which make the file no program.
#include "unspool/basic_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "tests/fixtures/basic_program_builder.h"

namespace ti::basic {
namespace {

using testing::line_reference;
using testing::quoted_string;
using testing::unquoted_string;

// Folds the two outcomes of list_line into one string, so a line that fails to decode shows up in
// EXPECT_EQ as "(not a line)" beside the expected text, and an empty optional is not dereferenced.
// The marker must stay a text that no row of kTokens or kLines expects, or a failure would pass
// for a listing.
std::string listed(unsigned number, const std::string& tokens) {
  std::optional<Bytes> line = list_line(number, tokens);
  return line ? *line : "(not a line)";
}

// Each token between two names, then between two commas: the first shows whether it
// keeps a blank from a word on either side, the second whether it has a blank after it
// whatever follows.
struct TokenCase {
  // Unsigned because the tokens lie at 0x81 and above, which a signed char would turn negative in
  // the hex output and in the test name.
  unsigned char value;
  const char* between_words;
  // The commas are the token 0xB3. A blank before the second one belongs to the token itself: 0x9C
  // gives "1 ,PRINT ," but 0xBA gives "1 ,OR,". After 0x83 and 0x9A the rest of the line is remark
  // text, so there the second 0xB3 is expected as a raw byte and not as a comma.
  const char* between_marks;
};

// GoogleTest calls this to describe a failing row. Widened to unsigned, the value prints as a
// number; an unsigned char would go out as a character.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << std::hex << unsigned{c.value}; }

// One row for each token that stands alone. 0xC7, 0xC8 and 0xC9 have none because they need the
// bytes that follow them (a length and text, or a line number), and are exercised through kLines
// and kBroken. 0xB9 and 0xFF have none because a line holding them must be refused, which kBroken
// checks. A token's kind can't be told from its neighbours in the table: 0xED (USING) keeps its
// blank before a comma, 0xEC and 0xEE do not.
const TokenCase kTokens[] = {
    {0x81, "1 A ELSE B", "1 ,ELSE ,"},
    {0x82, "1 A :: B", "1 ,:: ,"},
    {0x83, "1 A !B", "1 ,!\xB3"},
    {0x84, "1 A IF B", "1 ,IF ,"},
    {0x85, "1 A GO B", "1 ,GO ,"},
    {0x86, "1 A GOTO B", "1 ,GOTO ,"},
    {0x87, "1 A GOSUB B", "1 ,GOSUB ,"},
    {0x88, "1 A RETURN B", "1 ,RETURN ,"},
    {0x89, "1 A DEF B", "1 ,DEF ,"},
    {0x8A, "1 A DIM B", "1 ,DIM ,"},
    {0x8B, "1 A END B", "1 ,END ,"},
    {0x8C, "1 A FOR B", "1 ,FOR ,"},
    {0x8D, "1 A LET B", "1 ,LET ,"},
    {0x8E, "1 A BREAK B", "1 ,BREAK ,"},
    {0x8F, "1 A UNBREAK B", "1 ,UNBREAK ,"},
    {0x90, "1 A TRACE B", "1 ,TRACE ,"},
    {0x91, "1 A UNTRACE B", "1 ,UNTRACE ,"},
    {0x92, "1 A INPUT B", "1 ,INPUT ,"},
    {0x93, "1 A DATA B", "1 ,DATA ,"},
    {0x94, "1 A RESTORE B", "1 ,RESTORE ,"},
    {0x95, "1 A RANDOMIZE B", "1 ,RANDOMIZE ,"},
    {0x96, "1 A NEXT B", "1 ,NEXT ,"},
    {0x97, "1 A READ B", "1 ,READ ,"},
    {0x98, "1 A STOP B", "1 ,STOP ,"},
    {0x99, "1 A DELETE B", "1 ,DELETE ,"},
    {0x9A, "1 A REMB", "1 ,REM\xB3"},
    {0x9B, "1 A ON B", "1 ,ON ,"},
    {0x9C, "1 A PRINT B", "1 ,PRINT ,"},
    {0x9D, "1 A CALL B", "1 ,CALL ,"},
    {0x9E, "1 A OPTION B", "1 ,OPTION ,"},
    {0x9F, "1 A OPEN B", "1 ,OPEN ,"},
    {0xA0, "1 A CLOSE B", "1 ,CLOSE ,"},
    {0xA1, "1 A SUB B", "1 ,SUB ,"},
    {0xA2, "1 A DISPLAY B", "1 ,DISPLAY ,"},
    {0xA3, "1 A IMAGE B", "1 ,IMAGE ,"},
    {0xA4, "1 A ACCEPT B", "1 ,ACCEPT ,"},
    {0xA5, "1 A ERROR B", "1 ,ERROR ,"},
    {0xA6, "1 A WARNING B", "1 ,WARNING ,"},
    {0xA7, "1 A SUBEXIT B", "1 ,SUBEXIT ,"},
    {0xA8, "1 A SUBEND B", "1 ,SUBEND ,"},
    {0xA9, "1 A RUN B", "1 ,RUN ,"},
    {0xAA, "1 A LINPUT B", "1 ,LINPUT ,"},
    {0xB0, "1 A THEN B", "1 ,THEN ,"},
    {0xB1, "1 A TO B", "1 ,TO ,"},
    {0xB2, "1 A STEP B", "1 ,STEP ,"},
    {0xB3, "1 A,B", "1 ,,,"},
    {0xB4, "1 A;B", "1 ,;,"},
    {0xB5, "1 A:B", "1 ,:,"},
    {0xB6, "1 A)B", "1 ,),"},
    {0xB7, "1 A(B", "1 ,(,"},
    {0xB8, "1 A&B", "1 ,&,"},
    {0xBA, "1 A OR B", "1 ,OR,"},
    {0xBB, "1 A AND B", "1 ,AND,"},
    {0xBC, "1 A XOR B", "1 ,XOR,"},
    {0xBD, "1 A NOT B", "1 ,NOT,"},
    {0xBE, "1 A=B", "1 ,=,"},
    {0xBF, "1 A<B", "1 ,<,"},
    {0xC0, "1 A>B", "1 ,>,"},
    {0xC1, "1 A+B", "1 ,+,"},
    {0xC2, "1 A-B", "1 ,-,"},
    {0xC3, "1 A*B", "1 ,*,"},
    {0xC4, "1 A/B", "1 ,/,"},
    {0xC5, "1 A^B", "1 ,^,"},
    {0xCA, "1 A EOF B", "1 ,EOF,"},
    {0xCB, "1 A ABS B", "1 ,ABS,"},
    {0xCC, "1 A ATN B", "1 ,ATN,"},
    {0xCD, "1 A COS B", "1 ,COS,"},
    {0xCE, "1 A EXP B", "1 ,EXP,"},
    {0xCF, "1 A INT B", "1 ,INT,"},
    {0xD0, "1 A LOG B", "1 ,LOG,"},
    {0xD1, "1 A SGN B", "1 ,SGN,"},
    {0xD2, "1 A SIN B", "1 ,SIN,"},
    {0xD3, "1 A SQR B", "1 ,SQR,"},
    {0xD4, "1 A TAN B", "1 ,TAN,"},
    {0xD5, "1 A LEN B", "1 ,LEN,"},
    {0xD6, "1 A CHR$ B", "1 ,CHR$,"},
    {0xD7, "1 A RND B", "1 ,RND,"},
    {0xD8, "1 A SEG$ B", "1 ,SEG$,"},
    {0xD9, "1 A POS B", "1 ,POS,"},
    {0xDA, "1 A VAL B", "1 ,VAL,"},
    {0xDB, "1 A STR$ B", "1 ,STR$,"},
    {0xDC, "1 A ASC B", "1 ,ASC,"},
    {0xDD, "1 A PI B", "1 ,PI,"},
    {0xDE, "1 A REC B", "1 ,REC,"},
    {0xDF, "1 A MAX B", "1 ,MAX,"},
    {0xE0, "1 A MIN B", "1 ,MIN,"},
    {0xE1, "1 A RPT$ B", "1 ,RPT$,"},
    {0xE8, "1 A NUMERIC B", "1 ,NUMERIC,"},
    {0xE9, "1 A DIGIT B", "1 ,DIGIT,"},
    {0xEA, "1 A UALPHA B", "1 ,UALPHA,"},
    {0xEB, "1 A SIZE B", "1 ,SIZE,"},
    {0xEC, "1 A ALL B", "1 ,ALL,"},
    {0xED, "1 A USING B", "1 ,USING ,"},
    {0xEE, "1 A BEEP B", "1 ,BEEP,"},
    {0xEF, "1 A ERASE B", "1 ,ERASE,"},
    {0xF0, "1 A AT B", "1 ,AT,"},
    {0xF1, "1 A BASE B", "1 ,BASE,"},
    {0xF3, "1 A VARIABLE B", "1 ,VARIABLE,"},
    {0xF4, "1 A RELATIVE B", "1 ,RELATIVE,"},
    {0xF5, "1 A INTERNAL B", "1 ,INTERNAL,"},
    {0xF6, "1 A SEQUENTIAL B", "1 ,SEQUENTIAL,"},
    {0xF7, "1 A OUTPUT B", "1 ,OUTPUT,"},
    {0xF8, "1 A UPDATE B", "1 ,UPDATE,"},
    {0xF9, "1 A APPEND B", "1 ,APPEND,"},
    {0xFA, "1 A FIXED B", "1 ,FIXED,"},
    {0xFB, "1 A PERMANENT B", "1 ,PERMANENT,"},
    {0xFC, "1 A TAB B", "1 ,TAB,"},
    {0xFD, "1 A #B", "1 ,#,"},
    {0xFE, "1 A VALIDATE B", "1 ,VALIDATE,"},
};

class EveryTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(EveryTokenTest, IsListedAsItsTextWithTheBlanksOfItsKind) {
  const TokenCase& c = GetParam();
  // The count-and-character constructor makes a string of exactly this one byte.
  std::string token(1, static_cast<char>(c.value));
  EXPECT_EQ(listed(1, "A" + token + "B"), c.between_words);
  EXPECT_EQ(listed(1, "\xB3" + token + "\xB3"), c.between_marks);
}

// The test names come from the token values, and GoogleTest needs them unique within the suite, so
// a value can have only one row here.
INSTANTIATE_TEST_SUITE_P(Tokens, EveryTokenTest, ::testing::ValuesIn(kTokens),
                         [](const auto& row) {
                           // Exactly enough for "Token", two hex digits and the closing zero: 5 +
                           // 2 + 1 = 8. A longer prefix needs a larger buffer, or snprintf cuts
                           // the digits off and names collide.
                           char name[8];
                           std::snprintf(name, sizeof name, "Token%02X", row.param.value);
                           return std::string(name);
                         });

// Where TokenCase looks at one token at a time, these rows show how neighbours act on each other.
// PRINT has a blank before a comma but none at the end of a line ("75 PRINT"), and three 0xB5 in a
// row are listed as ": : :", which keeps them distinct from the "::" of token 0x82.
struct LineCase {
  // Becomes the end of the test's name, so it has to be unique in its table and made of letters,
  // digits and underscores.
  const char* name;
  unsigned number;
  // The line's bytes without the length byte before them or the zero after them. Literals are
  // split before a letter A to F or a digit, as in "\x9C" "A", because a hex escape takes in every
  // hex digit that follows it.
  std::string tokens;
  // The whole line with its number in front and no line end; a line without tokens is its number
  // alone, "9".
  const char* expected;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Lines as the TI lists them (each as the -L listings of real disks show such a line).
const LineCase kLines[] = {
    {"StatementAloneHasNoTrailingBlank", 75, "\x9C", "75 PRINT"},
    {"SeparatorAtTheEndHasNone", 11, "\x82", "11 ::"},
    {"ParenthesisThenKeyword", 11,
     "\x84\xB7" "A\xBB" "B\xB6\xB0" + line_reference(100) + "\x82\x85\xB1" + line_reference(100),
     "11 IF (A AND B)THEN 100 :: GO TO 100"},
    {"ParenthesisBeforeSeparator", 6,
     "\x9D" + unquoted_string("A") + "\xB7" "B\xB6\x82\x9D" + unquoted_string("A") + "\xB7" + quoted_string("B") + "\xB6",
     "6 CALL A(B):: CALL A(\"B\")"},
    {"ColonBeforeColonsKeepsThemApart", 73,
     "\x9C" "A\xB5\xB5\xB5" "B\xB5\xB3\xB5" "C\xB5",
     "73 PRINT A: : :B:,:C:"},
    {"ColonBeforeSeparator", 125, "\xA2\xB5" "F$\xB5\xB5\x82\x9C",
     "125 DISPLAY :F$: : :: PRINT"},
    {"SemicolonBeforeSeparator", 137,
     "\xA2\xB5" + quoted_string("WARP") + "\xB4\x82" "PW\xBE" "PW\xC2" "E",
     "137 DISPLAY :\"WARP\";:: PW=PW-E"},
    {"QuotedStringEndsAWordButStartsNone", 14,
     "A" + quoted_string("B") + "\xBA" + quoted_string("C") + "\xB0" + quoted_string("D") + "\xEE" + quoted_string("E") +
         "\x82" + quoted_string("F"),
     "14 A\"B\" OR\"C\" THEN \"D\" BEEP\"E\" :: \"F\""},
    {"QuotesInsideAreDoubled", 10, "\x9C" + quoted_string("SAY \"HI\"") + "\xB4" + quoted_string("\"") +
                                       "\xB4" + quoted_string(""),
     "10 PRINT \"SAY \"\"HI\"\"\";\"\"\"\";\"\""},
    {"NumberSignAfterAName", 3, "G\xFDH", "3 G #H"},
    {"NumberSignAfterAStatement", 11, "\xA0\xFD" + unquoted_string("1") + "\x82\xA0\xFD" "A\xB5\x99",
     "11 CLOSE #1 :: CLOSE #A:DELETE"},
    {"TailRemarkAsTyped", 24, "\x83 !  !    !", "24 ! !  !    !"},
    {"TailRemarkAfterAName", 18, "A\x83" "B", "18 A !B"},
    {"RemKeepsItsBlanksAndTokensAsText", 3, "\x9A   A  B  C  ...", "3 REM   A  B  C  ..."},
    {"RemarkRightAfterREM", 7, "\x9A+", "7 REM+"},
    {"DataItemsAndEmptyOnes", 13,
     "\x93\xB3" + unquoted_string("A") + "\xB3\xB3" + unquoted_string("B") + "\xB3" + quoted_string("") + "\xB3" +
         unquoted_string("C") + "\xB3",
     "13 DATA ,A,,B,\"\",C,"},
    {"UnquotedStringsKeepTheirBlanks", 14,
     "\x93" + unquoted_string("A B C") + "\xB3" + quoted_string(" J K "), "14 DATA A B C,\" J K \""},
    {"OpenAttributes", 64,
     "\x9F\xFD" "A\xB5" "A$\xB3\x92\xB3\xA2\xB3\xF4\xB3\xF3" + unquoted_string("100"),
     "64 OPEN #A:A$,INPUT ,DISPLAY ,RELATIVE,VARIABLE 100"},
    {"LineNumbersOneAfterAnother", 20,
     "\x84" "A\xB0" + line_reference(100) + line_reference(200) + "\x81" + line_reference(300),
     "20 IF A THEN 100 200 ELSE 300"},
    {"HighestLineNumbers", 32767, "\x86" + line_reference(32767) + "\xB3" + line_reference(65535),
     "32767 GOTO 32767,65535"},
    {"NumbersAsTyped", 8,
     "E\xBE\xC2" + unquoted_string("1") + "\xC2" + unquoted_string("1.1") + "\xC2" + unquoted_string(".1") + "\xC3" +
         unquoted_string("1E-1"),
     "8 E=-1-1.1-.1*1E-1"},
    {"NamesAndNumbersApart", 13, "A" + unquoted_string("1") + unquoted_string("2"), "13 A 1 2"},
    {"FunctionsTakeNoBlankBeforeParenthesis", 71,
     "E\xBE\xCF\xB7\xD7\xC3\xB7\xC2" + unquoted_string("17") + "\xB6\xB6\xC1\xC2" + unquoted_string("8"),
     "71 E=INT(RND*(-17))+-8"},
    {"EveryByteOfANameAsItIs", 5, "A[]B\xBE[_@\x7F", "5 A[]B=[_@\x7F"},
    {"LowerCaseAsTyped", 2, "\x9A hello", "2 REM hello"},
    {"EmptyLine", 9, "", "9"},
};

class ListLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListLineTest, ListsAsTheTIDoes) {
  const LineCase& c = GetParam();
  // One side is a std::string, so this compares the text and not the pointers.
  EXPECT_EQ(listed(c.number, c.tokens), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, ListLineTest, ::testing::ValuesIn(kLines),
                         [](const auto& row) {
                           return std::string(row.param.name);
                         });

// Has no expected text: a broken line must give nothing at all, not the part that decoded before
// the fault.
struct BrokenCase {
  const char* name;
  // A row with a zero byte passes its length explicitly. Built from the bare literal, "\x9C\0\x9C"
  // would end at the zero and leave a lone PRINT, which is a good line.
  std::string tokens;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

// Three grounds for refusal: a byte that is no token, a zero among the tokens, and an item that
// needs more bytes than are left. For the last, 0xC7 with length 5 before "AB" is far over, length
// 3 is over by a single byte and catches a bound that is off by one, and 0xC9 followed by 01 has
// only half of its line number.
const BrokenCase kBroken[] = {
    {"UndefinedToken", "A\xB9" "B"},
    {"UndefinedTokenAtTheEnd", "\x9C\xFF"},
    {"TokenEightyIsNone", "\x80"},
    {"ZeroBeforeTheEnd", std::string("\x9C\0\x9C", 3)},
    {"ZeroInsideAName", std::string("A\0B", 3)},
    {"QuotedStringPastTheEnd", "\x9C\xC7\x05" "AB"},
    {"QuotedStringWithoutItsLength", "\x9C\xC7"},
    {"QuotedStringOneBytePastTheEnd", "\x9C\xC7\x03" "AB"},
    {"UnquotedStringPastTheEnd", "\x9D\xC8\x02" "A"},
    {"LineNumberCutShort", "\x86\xC9\x01"},
};

class BrokenLineTest : public ::testing::TestWithParam<BrokenCase> {};

// Calls list_line directly because the empty optional is the result under test; an optional
// holding an empty string would count as a line and fail here. The number 10 is one that kLines
// lists without trouble, so the refusal can only come from the tokens.
TEST_P(BrokenLineTest, IsNoLine) { EXPECT_FALSE(list_line(10, GetParam().tokens)); }

// The prefix "Lines" is shared with ListLineTest; the suite name after it keeps the full test
// names apart.
INSTANTIATE_TEST_SUITE_P(Lines, BrokenLineTest, ::testing::ValuesIn(kBroken),
                         [](const auto& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace ti::basic
