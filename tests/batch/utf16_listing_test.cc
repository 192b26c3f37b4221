// SPDX-License-Identifier: MIT
// A listing that the interpreter of COMSPEC writes in UTF-16, as cmd.exe does when asked
// with /U (in a code page of its own it would write accented letters as other bytes than
// those of the names): the host's switch goes before the command, and each character read
// back becomes the bytes that the host names files with, under the same reading rule.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/run_time_error.h"
#include "batch/argument.h"
#include "batch/listing_command.h"
#include "batch/listing_reader.h"
#include "files/files.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/forwarding_host.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

using testing::CurrentDirectory;
using testing::ScratchDir;

// Names in a single-byte code page like Windows-1252: the first 256 characters as their
// own byte, the euro sign as 0x80; nothing else can be held.
class CodePageHost : public testing::ForwardingHost {
 public:
  std::string utf16_listing_switch() override { return "/U"; }
  bool name_bytes_from_utf16(std::u16string_view text, std::string& bytes) override {
    bytes.clear();
    for (char16_t unit : text) {
      if (unit == u'\u20AC')
        bytes += '\x80';
      else if (unit < 0x100)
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

struct Utf16Case {
  const char* what;
  std::string listing;             // the bytes of the listing file
  std::vector<std::string> names;  // the names read, in order, until the end
  std::optional<int> error = {};
};

const Utf16Case kCases[] = {
    {"plain names, one a line", utf16(u"GAMES.V9\r\nARK1.V9\r\n"), {"GAMES.V9", "ARK1.V9"}},
    {"accented letters become the bytes of the code page",
     utf16(u"caf\u00E9.v9\r\nstra\u00DFe.v9\r\n\u00FCber.v9\r\n"),
     {"caf\xE9.v9", "stra\xDF" "e.v9", "\xFC" "ber.v9"}},
    // The euro sign is 0xAC 0x20 as UTF-16; read byte by byte it would be two characters.
    {"a character whose byte differs from its number", utf16(u"\u20AC.v9\r\n"), {"\x80.v9"}},
    {"a character the names cannot hold is a question mark",
     utf16(u"a\u0416b.v9\r\n"), {"a?b.v9"}},
    {"a pair of surrogates is one character", utf16(u"a\U0001F600b\r\nc\r\n"), {"a?b", "c"}},
    {"a high surrogate alone leaves the next character as it is",
     utf16(u"a") + std::string("\x00\xD8", 2) + utf16(u"b\r\n"), {"a?b"}},
    {"quotes, commas and blanks keep their rule", utf16(u"\"a, b\" , c\r\n"), {"a, b", "c"}},
    {"Ctrl-Z ends the listing", utf16(u"A\r\n\u001AB\r\n"), {"A"}},
    {"an odd last byte is no character", utf16(u"A\r\nB") + "C", {"A", "B"}},
    {"only blanks after the last line", utf16(u"A\r\n  "), {"A"}, err::input_past_end},
};

std::ostream& operator<<(std::ostream& out, const Utf16Case& c) { return out << c.what; }

class Utf16ListingTest : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ListingTest, ReadsEachCharacterAsTheBytesOfTheHostsNames) {
  const Utf16Case& c = GetParam();
  ScratchDir scratch;
  CurrentDirectory here(scratch.path());
  testing::write_file(scratch / std::string(kListingFile), c.listing);

  CodePageHost host;
  Files files(host);
  files.open(kListingChannel, kListingFile, OpenMode::input);
  ListingReader reader(files, kListingChannel, &host);
  std::vector<std::string> names;
  std::optional<int> error;
  try {
    while (!reader.at_end() && names.size() < 100) names.push_back(reader.next_name());
  } catch (const RunTimeError& e) {
    error = e.number();
  }
  EXPECT_EQ(names, c.names) << c.what;
  EXPECT_EQ(error, c.error) << c.what;
  files.close_all(/*report_failures=*/true);
}

INSTANTIATE_TEST_SUITE_P(Listings, Utf16ListingTest, ::testing::ValuesIn(kCases));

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
