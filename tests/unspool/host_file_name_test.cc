// SPDX-License-Identifier: MIT
#include "unspool/host_file_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/name_fold.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

struct NameCase {
  std::string ti_name;
  std::string host_name;
};

// The case's name in test listings: the TI name, escaped. Printed as raw bytes, the
// strings' unused inner storage would make the name differ from one run to the next.
void PrintTo(const NameCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.ti_name); }

class HostFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(HostFileNameTest, MakesTheHostName) {
  const NameCase& c = GetParam();
  Bytes got = host_file_name(c.ti_name);
  EXPECT_EQ(got, c.host_name) << "TI name:\n"
                              << testing::hex_dump(c.ti_name) << "got:\n"
                              << testing::hex_dump(got) << "expected:\n"
                              << testing::hex_dump(c.host_name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostFileNameTest,
    ::testing::Values(
        NameCase{"HELLO", "HELLO"},                       // nothing to change
        NameCase{"", ""},                                 // a name of blanks only
        NameCase{"A.B", "A\xAE" "B"},                     // the TI dot is no extension
        NameCase{"MY FILE", "MY\xA0" "FILE"},             // inner blank
        NameCase{" CON", "\xA0" "CON"},                   // leading blank: no device name
        NameCase{"GAME/1", "GAME\xAF" "1"},
        // All 15 reserved characters, each replaced by its value + 128.
        NameCase{"*=\\/[]:;,<", "\xAA\xBD\xDC\xAF\xDB\xDD\xBA\xBB.\xAC\xBC"},
        NameCase{">?+ .", "\xBE\xBF\xAB\xA0\xAE"},
        NameCase{"**..", "\xAA\xAA\xAE\xAE"},             // every occurrence, not just the first
        // Every device name of Windows gets "_", in any case; near misses do not.
        NameCase{"CLOCK$", "CLOCK$_"}, NameCase{"CON", "CON_"}, NameCase{"AUX", "AUX_"},
        NameCase{"NUL", "NUL_"}, NameCase{"PRN", "PRN_"}, NameCase{"LPT1", "LPT1_"},
        NameCase{"LPT3", "LPT3_"}, NameCase{"COM1", "COM1_"}, NameCase{"COM4", "COM4_"},
        NameCase{"COM5", "COM5_"}, NameCase{"COM9", "COM9_"}, NameCase{"COM0", "COM0_"},
        NameCase{"LPT4", "LPT4_"}, NameCase{"LPT9", "LPT9_"}, NameCase{"LPT0", "LPT0_"},
        NameCase{"COM\xB9", "COM\xB9_"}, NameCase{"COM\xB2", "COM\xB2_"},
        NameCase{"COM\xB3", "COM\xB3_"}, NameCase{"LPT\xB9", "LPT\xB9_"},
        NameCase{"LPT\xB2", "LPT\xB2_"}, NameCase{"LPT\xB3", "LPT\xB3_"},
        NameCase{"CONIN$", "CONIN$_"}, NameCase{"CONOUT$", "CONOUT$_"},
        NameCase{"con", "con_"}, NameCase{"Lpt7", "Lpt7_"}, NameCase{"conout$", "conout$_"},
        NameCase{"CON1", "CON1"}, NameCase{"COM10", "COM10"}, NameCase{"COM\xB4", "COM\xB4"},
        NameCase{"CONIN", "CONIN"}, NameCase{"LPT", "LPT"},
        NameCase{"CON_", "CON_"},                         // may meet the CON file's name
        NameCase{"CON.TXT", "CON\xAE" "TXT"},              // the TI dot: no extension
        NameCase{"CONOUT$ABC", "CONOUT$A.BC"},            // 8 bytes before the dot
        // The split after the 8th byte.
        NameCase{"ABCDEFGH", "ABCDEFGH"}, NameCase{"ABCDEFGHI", "ABCDEFGH.I"},
        NameCase{"ABCDEFGHIJ", "ABCDEFGH.IJ"},
        NameCase{"LOAD/SAVE1", "LOAD\xAFSAV.E1"},          // replaced before the split
        // Bytes outside the table pass, top-bit bytes and control bytes too.
        NameCase{"$-@_\"|", "$-@_\"|"}, NameCase{"\x80\xFF\x01", "\x80\xFF\x01"},
        NameCase{std::string("A\0B", 3), std::string("A\0B", 3)}));

// A second file of the same host name gets "~" and a number at the end of its base, the
// base cut to keep 8 characters, the extension kept.
TEST(DistinctHostName, PutsTheNumberAtTheEndOfTheBase) {
  struct Case {
    std::string name;
    unsigned n;
    std::string distinct;
  };
  const std::vector<Case> cases = {
      {"LOAD", 1, "LOAD~1"},       {"LOAD", 12, "LOAD~12"},        {"ABCDEFG", 1, "ABCDEF~1"},
      {"ABCDEFGH", 2, "ABCDEF~2"}, {"ABCDEFGH.IJ", 1, "ABCDEF~1.IJ"}, {"CON_", 1, "CON_~1"},
      {"A\xAE" "B", 3, "A\xAE" "B~3"}, {"ABCDEFGH", 100, "ABCD~100"},
  };
  for (const Case& c : cases) EXPECT_EQ(distinct_host_name(c.name, c.n), c.distinct) << c.name;
}

// The names of one image's files: each file's own, until one meets a name taken already
// (alike in capitals); then the first free distinct one, with the TI name that has the
// name. A name made so is taken as well.
TEST(ImageHostNames, GivesEachFileOfAnImageANameOfItsOwn) {
  ImageHostNames names;
  struct Step {
    std::string ti_name;
    std::string host_name;
    std::string chosen;
    std::string taken_by;  // empty: not renamed
  };
  const std::vector<Step> steps = {
      {"load", "load", "load", ""},      {"LOAD", "LOAD", "LOAD~1", "load"},
      {"LOAD~1", "LOAD~1", "LOAD~1~1", "LOAD"}, {"Load", "Load", "LOAD~2", "load"},
      {"", "", "", ""},                  {"", "", "", ""},  // no name: nothing to choose
  };
  for (const Step& step : steps) {
    ImageHostNames::Choice choice = names.choose(step.ti_name, step.host_name);
    EXPECT_EQ(choice.name, step.chosen) << step.ti_name;
    EXPECT_EQ(choice.renamed, !step.taken_by.empty()) << step.ti_name;
    EXPECT_EQ(choice.taken_by, step.taken_by) << step.ti_name;
  }
}

// With the key of a host that folds more than a-z (here Windows' fold of names in a
// single-byte code page whose bytes are their code points): two names that differ in the
// case of an accented letter are one file, and the later one gets its own name.
TEST(ImageHostNames, MeetAsTheHostsFileSystemSeesThem) {
  ImageHostNames names([](BytesView name) {
    std::u16string units;
    for (char c : name) units += static_cast<char16_t>(static_cast<unsigned char>(c));
    std::u16string key = windows_upcase(units);
    return Bytes(key.begin(), key.end());
  });
  EXPECT_FALSE(names.choose("CAF\xC9", "CAF\xC9").renamed);
  ImageHostNames::Choice second = names.choose("caf\xE9", "caf\xE9");
  EXPECT_TRUE(second.renamed);
  EXPECT_EQ(second.name, "CAF\xE9~1");
  EXPECT_EQ(second.taken_by, "CAF\xC9");
  EXPECT_FALSE(names.choose("CAFE", "CAFE").renamed) << "another letter is another name";
}

}  // namespace
}  // namespace ti
