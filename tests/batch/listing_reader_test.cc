// SPDX-License-Identifier: MIT
// Reading names back from the listing file: a field read where commas, quotes, line
// ends, NUL and Ctrl-Z bytes and surrounding blanks and tabs each have their own rule;
// and the same rule over a listing in UTF-16.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "files/files.h"
#include "batch/argument.h"
#include "batch/listing_command.h"
#include "batch/listing_reader.h"
#include "host/native_host.h"
#include "base/run_time_error.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/forwarding_host.h"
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

std::ostream& operator<<(std::ostream& out, const ListingCase& c) { return out << c.what; }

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

// The names read from a listing file of these bytes until its end, and the error that
// ended the reading, if any; utf16: the host that turns a UTF-16 listing into names.
struct ReadOutcome {
  std::vector<std::string> names;
  std::optional<int> error;
};

ReadOutcome read_listing(const std::string& listing, Host& host, Host* utf16 = nullptr) {
  ScratchDir scratch;
  CurrentDirectory here(scratch.path());
  testing::write_file(scratch / std::string(kListingFile), listing);
  Files files(host);
  files.open(kListingChannel, kListingFile, OpenMode::input);
  ListingReader reader(files, kListingChannel, utf16);
  ReadOutcome outcome;
  try {
    // A bound well above any case: a reader that stops advancing shows as a failure.
    while (!reader.at_end() && outcome.names.size() < 100)
      outcome.names.push_back(reader.next_name());
  } catch (const RunTimeError& e) {
    outcome.error = e.number();
  }
  files.close_all(/*report_failures=*/true);
  return outcome;
}

class ListingReaderTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingReaderTest, YieldsTheNamesAsWritten) {
  const ListingCase& c = GetParam();
  ReadOutcome read = read_listing(c.listing, native_host());
  EXPECT_EQ(read.names, c.names) << c.what;
  EXPECT_EQ(read.error, c.error) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Listings, ListingReaderTest, ::testing::ValuesIn(kCases));

// A listing that the interpreter of COMSPEC writes in UTF-16, as cmd.exe does when asked
// with /U (in a code page of its own it would write accented letters as other bytes than
// those of the names): the host's switch goes before the command, and each character read
// back becomes the bytes that the host names files with, under the same reading rule.

// Names in a single-byte code page like Windows-1252: the first 256 characters but NUL
// as their own byte, the euro sign as 0x80; nothing else can be held (no name holds a
// NUL, and the Windows host cannot give one back).
class CodePageHost : public testing::ForwardingHost {
 public:
  std::string utf16_listing_switch() override { return "/U"; }
  bool name_bytes_from_utf16(std::u16string_view text, std::string& bytes) override {
    bytes.clear();
    for (char16_t unit : text) {
      if (unit == u'\u20AC')
        bytes += '\x80';
      else if (unit != 0 && unit < 0x100)
        bytes += static_cast<char>(unit);
      else
        return false;
    }
    return true;
  }
  std::optional<std::string> environment(const std::string& name) override {
    if (name == "COMSPEC") return "/interpreter";
    return ForwardingHost::environment(name);
  }
  int run_program(const std::string& program, const std::vector<std::string>& args) override {
    started = program;
    arguments = args;
    return 0;
  }
  std::string started;
  std::vector<std::string> arguments;
};

// Each character as two bytes, low byte first.
std::string utf16(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

const ListingCase kUtf16Cases[] = {
    {"plain names, one a line", utf16(u"GAMES.V9\r\nARK1.V9\r\n"), {"GAMES.V9", "ARK1.V9"}},
    {"accented letters become the bytes of the code page",
     utf16(u"caf\u00E9.v9\r\nstra\u00DFe.v9\r\n\u00FCber.v9\r\n"),
     {"caf\xE9.v9", "stra\xDF" "e.v9", "\xFC" "ber.v9"}},
    // The euro sign is 0xAC 0x20 as UTF-16; read byte by byte it would be two characters.
    {"a character whose byte differs from its number", utf16(u"\u20AC.v9\r\n"), {"\x80.v9"}},
    {"a character the names cannot hold is a question mark", utf16(u"a\u0416b.v9\r\n"),
     {"a?b.v9"}},
    {"a pair of surrogates is one character", utf16(u"a\U0001F600b\r\nc\r\n"), {"a?b", "c"}},
    {"a high surrogate alone leaves the next character as it is",
     utf16(u"a") + bytes("\x00\xD8", 2) + utf16(u"b\r\n"), {"a?b"}},
    {"quotes, commas and blanks keep their rule", utf16(u"\"a, b\" , c\r\n"), {"a, b", "c"}},
    {"a NUL character is dropped as a NUL byte is", utf16(u"A\r\nB") + bytes("\0\0", 2) +
     utf16(u"C\r\n"), {"A", "BC"}},
    {"Ctrl-Z ends the listing", utf16(u"A\r\n\u001AB\r\n"), {"A"}},
    {"an odd last byte is no character", utf16(u"A\r\nB") + "C", {"A", "B"}},
    {"only blanks after the last line", utf16(u"A\r\n  "), {"A"}, err::input_past_end},
};

class Utf16ListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(Utf16ListingTest, ReadsEachCharacterAsTheBytesOfTheHostsNames) {
  const ListingCase& c = GetParam();
  CodePageHost host;
  ReadOutcome read = read_listing(c.listing, host, &host);
  EXPECT_EQ(read.names, c.names) << c.what;
  EXPECT_EQ(read.error, c.error) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Listings, Utf16ListingTest, ::testing::ValuesIn(kUtf16Cases));

TEST(Utf16Listing, TheInterpreterIsAskedForItBeforeTheCommand) {
  ScratchDir scratch;
  CurrentDirectory here(scratch.path());
  CodePageHost host;
  run_listing_command(host, split_argument("my disk", ".V9"), [](BytesView) {});
  EXPECT_EQ(host.started, "/interpreter");
  EXPECT_EQ(host.arguments, (std::vector<std::string>{
                                "/U", "/C", "DIR /B \"my disk.V9\" > " + std::string(kListingFile)}));
}

}  // namespace
}  // namespace ti
