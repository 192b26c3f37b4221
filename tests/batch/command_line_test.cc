// SPDX-License-Identifier: MIT
// The options as Unix tools take them: short options combined, a needed value joined or
// as the next argument, an optional value only after "=", "--" ending the options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/command_line.h"

namespace ti {
namespace {

// Runs parse_command_line over a small option table and compares the whole CommandLine it returns:
// the request, the options with their values, the patterns and the argument named as wrong. The
// table has one option of each sort the parser must tell apart: optional value, no value, required
// value, and no short form. The cases share nothing but this constant table.
constexpr OptionSpec kTool[] = {
    {"-l", "--list", OptionValue::optional},
    {"-k", "--keep-going"},
    {"-o", "--output", OptionValue::required},
    {"", "--plain"},
};

// What was read before a problem is expected too: "-lqk" gives "--list=" and then stops at q, so k
// is absent from the options.
struct Case {
  const char* name;
  std::vector<std::string> args;
  Request request;
  std::vector<std::string> options;   // "long=value" in the order given
  std::vector<std::string> patterns;
  // Empty unless the request is unknown_option or missing_value. A bad letter in a group is named
  // alone, "-q" for "-lqk", but a value given to a plain long option is named whole, "--plain=x".
  std::string unknown;
};

// In "-koOUT", k takes no value, so reading goes on to o, which takes the rest, "OUT". In "-lk"
// the k is an option of its own, because an optional value is never joined to a short option.
const Case kCases[] = {
    {"ShortAlone", {"-l", "games"}, Request::patterns, {"--list="}, {"games"}, ""},
    {"ShortsCombined", {"-lk", "games"}, Request::patterns, {"--list=", "--keep-going="},
     {"games"}, ""},
    {"ValueJoinedToShort", {"-oOUT", "x"}, Request::patterns, {"--output=OUT"}, {"x"}, ""},
    {"ValueAfterShort", {"-o", "OUT", "x"}, Request::patterns, {"--output=OUT"}, {"x"}, ""},
    {"ValueAfterCombinedShorts", {"-ko", "OUT", "x"}, Request::patterns,
     {"--keep-going=", "--output=OUT"}, {"x"}, ""},
    {"ValueJoinedAfterCombinedShorts", {"-koOUT"}, Request::patterns,
     {"--keep-going=", "--output=OUT"}, {}, ""},
    {"LongValueWithEquals", {"--output=OUT"}, Request::patterns, {"--output=OUT"}, {}, ""},
    {"LongValueAsNextArgument", {"--output", "OUT", "x"}, Request::patterns,
     {"--output=OUT"}, {"x"}, ""},
    {"NextArgumentMayLookLikeAnOption", {"-o", "-k"}, Request::patterns, {"--output=-k"}, {},
     ""},
    {"OptionalValueOnlyAfterEquals", {"--list", "games"}, Request::patterns, {"--list="},
     {"games"}, ""},
    {"OptionalValueGiven", {"--list=tsv", "games"}, Request::patterns, {"--list=tsv"},
     {"games"}, ""},
    {"ValueOnAnOptionWithout", {"--plain=x"}, Request::unknown_option, {}, {}, "--plain=x"},
    {"MissingValueAtTheEnd", {"x", "-o"}, Request::missing_value, {}, {"x"}, "-o"},
    {"MissingLongValueAtTheEnd", {"--output"}, Request::missing_value, {}, {}, "--output"},
    // The first problem is the one named.
    {"UnknownOptionThenMissingValue", {"-q", "-o"}, Request::unknown_option, {}, {}, "-q"},
    {"UnknownLetterAlone", {"-q"}, Request::unknown_option, {}, {}, "-q"},
    {"UnknownLetterAmongOthers", {"-lqk"}, Request::unknown_option, {"--list="}, {}, "-q"},
    {"HelpAmongShorts", {"-lh"}, Request::help, {"--list="}, {}, ""},
    {"EndOfOptions", {"--", "-lk"}, Request::patterns, {}, {"-lk"}, ""},
    {"ValueAfterEndOfOptionsIsAPattern", {"-o", "--", "x"}, Request::patterns,
     {"--output=--"}, {"x"}, ""},
    {"DashAloneIsAPattern", {"-"}, Request::patterns, {}, {"-"}, ""},
};

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, ReadsAsGetoptWould) {
  const Case& c = GetParam();
  const CommandLine line = parse_command_line(c.args, kTool);
  EXPECT_EQ(line.request, c.request);
  std::vector<std::string> options;
  // An option without a value leaves a bare "=" at the end, so this form can't tell a missing
  // value from an empty one.
  for (const GivenOption& given : line.options)
    options.push_back(std::string(given.long_form) + "=" + given.value);
  EXPECT_EQ(options, c.options);
  EXPECT_EQ(line.patterns, c.patterns);
  EXPECT_EQ(line.unknown, c.unknown);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Options, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The three spellings add to one list under the long form; value() gives the last of them, here
// "C" of A, B and C.
TEST(CommandLineValues, ARepeatedOptionKeepsEveryValueInOrder) {
  const CommandLine line =
      parse_command_line({"-oA", "--output", "B", "--output=C"}, kTool);
  EXPECT_EQ(line.values("--output"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(line.value("--output"), "C");
}

}  // namespace
}  // namespace ti
