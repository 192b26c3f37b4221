// SPDX-License-Identifier: MIT
// Reading names back from the listing file: a field read where commas, quotes, line
// ends, NUL and Ctrl-Z bytes and surrounding blanks and tabs each have their own rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "files/files.h"
#include "batch/listing_command.h"
#include "batch/listing_reader.h"
#include "host/native_host.h"
#include "base/run_time_error.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

using testing::CurrentDirectory;
using testing::ScratchDir;

struct ListingCase {
  const char* what;
  std::string listing;             // the bytes of the listing file
  std::vector<std::string> names;  // the names read, in order, until the end
  std::optional<int> error = {};   // the error that ends the reading after them
};

std::string bytes(const char* text, std::size_t n) { return std::string(text, n); }

const ListingCase kCases[] = {
    {"one name per CR LF line", "GAMES.V9\r\nTOOLS.V9\r\n", {"GAMES.V9", "TOOLS.V9"}},
    {"an empty file holds no name", "", {}},
    {"letters keep their case, other bytes too", "games.V9\r\n\xE9\xFF\x01\r\n",
     {"games.V9", "\xE9\xFF\x01"}},
    {"a comma ends a name and the rest is the next", "A,B\r\n", {"A", "B"}},
    {"a comma at the end of a line leaves an empty name", "A,\r\nB", {"A", "", "B"}},
    {"an empty line is an empty name", "A\r\n\r\nB\r\n", {"A", "", "B"}},
    {"a last line without CR LF is read", "A\r\nB", {"A", "B"}},
    {"a CR alone ends a name", "A\rB\r\n", {"A", "B"}},
    {"a CR after a CR is the next (empty) name", "A\r\r\nB", {"A", "", "B"}},
    {"a LF inside a name is dropped", "A\nB\r\n", {"AB"}},
    {"a LF at the end of the file is dropped", "A\n", {"A"}},
    {"a CR right after a dropped LF is dropped too", "A\n\rB\r\n", {"AB"}},
    {"a NUL inside a name is dropped", bytes("A\0B\r\n", 5), {"AB"}},
    {"blanks and tabs at the start are removed", "  \t A\r\n", {"A"}},
    {"blanks at the end are removed, tabs are not", "A \t \r\n", {"A \t"}},
    {"blanks inside are kept", "MY DISK.V9\r\n", {"MY DISK.V9"}},
    {"a line of tabs is an empty name", "\t\t\r\nB", {"", "B"}},
    {"a quoted name holds commas, blanks and line ends", "\" A,B\r\nC \"\r\nD\r\n",
     {" A,B\r\nC ", "D"}},
    {"blanks before a quote are skipped", "   \"A\"\r\n", {"A"}},
    {"a tab before a quote makes a plain name", "\t\"A\"\r\n", {"\"A\""}},
    {"NUL bytes inside quotes are dropped", bytes("\"A\0B\"\r\n", 7), {"AB"}},
    {"the end of the file ends a quoted name", "\"AB", {"AB"}},
    {"blanks, then a comma after the closing quote", "\"A\"  ,B\r\n", {"A", "B"}},
    {"a byte after the closing quote begins the next name", "\"A\"B\r\n", {"A", "B"}},
    {"a tab after the closing quote begins the next name", "\"A\"\tB\r\n", {"A", "B"}},
    {"a CR without LF after the closing quote", "\"A\"\rB", {"A", "B"}},
    {"a quote inside a plain name is kept", "A\"B\r\n", {"A\"B"}},
    {"Ctrl-Z ends the file at a line start", "A\r\n\x1A" "B\r\n", {"A"}},
    {"Ctrl-Z ends the file inside a name", "AB\x1A" "C\r\n", {"AB"}},
    {"Ctrl-Z ends a quoted name", "\"AB\x1A" "C\"\r\n", {"AB"}},
    {"Ctrl-Z as the first byte: no name", "\x1A" "A\r\n", {}},
    {"only blanks after the last line end", "A\r\nB\r\n   ", {"A", "B"}, err::input_past_end},
    {"only blanks before a Ctrl-Z", "A\r\n  \x1A" "B", {"A"}, err::input_past_end},
    {"only blanks in the whole file", " ", {}, err::input_past_end},
};

class ListingReaderTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingReaderTest, YieldsTheNamesAsWritten) {
  const ListingCase& c = GetParam();
  ScratchDir scratch;
  CurrentDirectory here(scratch.path());
  testing::write_file(scratch / std::string(kListingFile), c.listing);

  Host& host = native_host();
  Files files(host);
  files.open(kListingChannel, kListingFile, OpenMode::input);
  ListingReader reader(files, kListingChannel);
  std::vector<std::string> names;
  std::optional<int> error;
  try {
    // A bound well above any case: a reader that stops advancing shows as a failure.
    while (!reader.at_end() && names.size() < 100) names.push_back(reader.next_name());
  } catch (const RunTimeError& e) {
    error = e.number();
  }
  EXPECT_EQ(names, c.names) << c.what;
  EXPECT_EQ(error, c.error) << c.what;
  files.close_all(/*report_failures=*/true);
}

INSTANTIATE_TEST_SUITE_P(Listings, ListingReaderTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace ti
