// SPDX-License-Identifier: MIT
// Names of the built-in listing that need quoting, and names alike but for case: the
// listing's bytes, the names left out with their reasons, and the names that the front
// end reads back from it, each of which must be the listed host name in capitals. Over
// the in-memory host, whose names may hold any byte but "/" and NUL on every platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_time_error.h"
#include "batch/builtin_dir.h"
#include "batch/listing_command.h"
#include "batch/listing_reader.h"
#include "files/files.h"
#include "tests/fixtures/memory_host.h"

namespace ti::testing {
namespace {

const std::string kListing(kListingFile);

struct QuotingCase {
  const char* name;
  std::vector<std::string> host_names;
  std::string listing;             // the listing file's bytes
  std::vector<std::string> read;   // the names read back from it, in order
  std::string errors = {};
};

std::ostream& operator<<(std::ostream& out, const QuotingCase& c) { return out << c.name; }

// The names the front end reads back from the listing file, in order.
std::vector<std::string> names_read_back(Host& host) {
  std::vector<std::string> read;
  Files files(host);
  files.open(kListingChannel, kListing, OpenMode::input);
  ListingReader reader(files, kListingChannel);
  while (!reader.at_end()) read.push_back(reader.next_name());
  files.close_all(/*report_failures=*/true);
  return read;
}

const QuotingCase kCases[] = {
    // A leading tab would be removed by the reading rule, a trailing blank too (a
    // trailing tab is kept, but quoted all the same); a leading blank would be skipped.
    // A tab is a byte below 0x20, which the name check refuses: such a name could not be
    // opened as listed, and is left out like one that cannot be listed (so are a comma,
    // CR, LF and a quotation mark), so that one odd name does not end a whole batch.
    {"LeadingTab", {"\tgame.v9"}, "", {},
     "\"\\x09game.v9\": left out: not a name the tools can open\n"},
    {"TrailingTab", {"game.v9\t"}, "", {},
     "\"game.v9\\x09\": left out: not a name the tools can open\n"},
    {"LeadingBlank", {" game.v9"}, "\" GAME.V9\"\r\n", {" GAME.V9"}},
    {"TrailingBlank", {"game.v9 "}, "\"GAME.V9 \"\r\n", {"GAME.V9 "}},
    {"Comma", {"a,b.v9"}, "", {}, "\"a,b.v9\": left out: not a name the tools can open\n"},
    {"CarriageReturnAndLineFeed", {"a\rb\n.v9"}, "", {},
     "\"a\\x0db\\x0a.v9\": left out: not a name the tools can open\n"},
    // A tab or a quote inside a name needs no quotes; a quote in a name that does can
    // be written neither way.
    {"TabAndQuoteInside", {"a\tb.v9", "c\"d.v9"}, "", {},
     "\"a\\x09b.v9\": left out: not a name the tools can open\n"
     "\"c\"d.v9\": left out: not a name the tools can open\n"},
    {"QuoteInANameThatNeedsQuotes", {" a\"b.v9", "ok.v9"}, "OK.V9\r\n", {"OK.V9"},
     "\" a\"b.v9\": left out: cannot be listed\n"},
    // Sorted by the name in capitals, whatever the case of the host names.
    {"SortedInCapitals", {"b.v9", "A.V9", " z.v9", "c.V9"}, "\" Z.V9\"\r\nA.V9\r\nB.V9\r\nC.V9\r\n",
     {" Z.V9", "A.V9", "B.V9", "C.V9"}},
    // Of names alike but for case, the one in capitals stands, else the smallest; each of
    // the others is left out, named with the one that stands.
    {"AlikeButForCaseTheOneInCapitalsStands", {"game.v9", "GAME.V9", "Game.v9"}, "GAME.V9\r\n",
     {"GAME.V9"},
     "\"Game.v9\": left out: same name as \"GAME.V9\"\n"
     "\"game.v9\": left out: same name as \"GAME.V9\"\n"},
    {"AlikeButForCaseTheSmallestStands", {"gAme.v9", "gaMe.v9", "GamE.v9"}, "GAME.V9\r\n",
     {"GAME.V9"},
     "\"gAme.v9\": left out: same name as \"GamE.v9\"\n"
     "\"gaMe.v9\": left out: same name as \"GamE.v9\"\n"},
    // Alike but for case and in need of quotes: the one that stands is quoted.
    {"AlikeButForCaseWithALeadingBlank", {" x.v9", " X.v9"}, "\" X.V9\"\r\n", {" X.V9"},
     "\" x.v9\": left out: same name as \" X.v9\"\n"},
    // The one that would stand cannot be listed: it is left out for that, and the others
    // are still left out as its namesakes, never listed in its place.
    {"AlikeButForCaseNoneCanBeListed", {"q\x1a.v9", "Q\x1a.v9", "ok.v9"}, "OK.V9\r\n", {"OK.V9"},
     "\"Q\\x1a.v9\": left out: cannot be listed\n"
     "\"q\\x1a.v9\": left out: same name as \"Q\\x1a.v9\"\n"},
    // A name that the next one begins with is no namesake of it: only the two alike
    // but for case are one name.
    {"NeighboursAlikeOnlyInPart", {"ab.v9", "AB.V9x", "aB.v9"}, "AB.V9\r\nAB.V9X\r\n",
     {"AB.V9", "AB.V9X"}, "\"ab.v9\": left out: same name as \"aB.v9\"\n"},
};

class BuiltinListingQuoting : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(BuiltinListingQuoting, ReadsBackAsTheListedNames) {
  const QuotingCase& c = GetParam();
  MemoryHost host;
  for (const std::string& name : c.host_names) host.put_file(name, "x");

  std::string said;
  BuiltinDirResult result = run_builtin_dir(host, "DIR /B *.* > " + kListing,
                                            [&](BytesView line) { (said += line) += '\n'; });
  ASSERT_EQ(result.error, 0);
  ASSERT_TRUE(result.written);
  if (result.reading >= 0) host.close(result.reading);
  EXPECT_EQ(host.contents(kListing), c.listing);
  EXPECT_EQ(said, c.errors);
  EXPECT_EQ(host.errors, "");

  const std::vector<std::string> read = names_read_back(host);
  EXPECT_EQ(read, c.read);
  EXPECT_EQ(host.open_handles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, BuiltinListingQuoting, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Every listing line reads back as the very name it was written for, or is refused: the
// reading rule drops leading tabs and blanks and trailing blanks, so a name that begins
// or ends with either must come in quotes. Names the name check would refuse later are
// among them, since COMSPEC's listings are read by the same rule.
struct RoundTripCase {
  const char* name;
  std::string host_name;
  bool listable;
};

std::ostream& operator<<(std::ostream& out, const RoundTripCase& c) { return out << c.name; }

const RoundTripCase kRoundTrips[] = {
    {"Plain", "GAME.V9", true},
    {"LeadingBlank", " GAME.V9", true},
    {"TrailingBlank", "GAME.V9 ", true},
    {"LeadingTab", "\tGAME.V9", true},
    {"TrailingTab", "GAME.V9\t", true},
    {"BlankAndTabAtBothEnds", " \tGAME.V9\t ", true},
    {"TabInside", "GA\tME.V9", true},
    {"Comma", "A,B.V9", true},
    {"LeadingQuote", "\"A.V9", false},
    {"QuoteInANameThatNeedsQuotes", " A\"B.V9", false},
    {"Backslash", "A\\B.V9", false},
};

class ListingLineRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ListingLineRoundTrip, ReadsBackAsTheNameOrIsRefused) {
  const RoundTripCase& c = GetParam();
  Bytes line;
  ASSERT_EQ(listing_line(c.host_name, line), c.listable);
  if (!c.listable) return;
  MemoryHost host;
  host.put_file(kListing, line + "OTHER.V9\r\n");
  const std::vector<std::string> read = names_read_back(host);
  EXPECT_EQ(read, (std::vector<std::string>{c.host_name, "OTHER.V9"}));
}

INSTANTIATE_TEST_SUITE_P(Names, ListingLineRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ti::testing
