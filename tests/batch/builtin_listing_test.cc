// SPDX-License-Identifier: MIT
// The listing that the built-in interpreter writes when no COMSPEC is set: which names
// of a directory match the argument's pattern, in which order, and in which form (the
// names the file layer sees: letters in capitals).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "batch/argument.h"
#include "batch/listing_command.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

using testing::CurrentDirectory;
using testing::FaultHost;
using testing::ScratchDir;

struct ListingCase {
  const char* name;
  std::string argument;  // the argument text, upper-cased as the front end passes it
  std::string listing;   // the listing file's bytes
  std::string errors = {};
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

const ListingCase kCases[] = {
    // In capitals, as the file layer sees the names, and sorted; a directory is listed
    // like a file; the dot-files .hidden.v9 and .V9 are not.
    {"ExtensionGiven", "*.V9", "AMES.V9\r\nDISKS.V9\r\nGAMES.V9\r\nGAMES2.V9\r\nNAMES.V9\r\n"},
    // "?" stands for exactly one character: not for none (ames.v9), not for two.
    {"QuestionMarkIsOneCharacter", "?AMES", "GAMES.V9\r\nNAMES.V9\r\n"},
    // "*" stands for any run of characters, none included.
    {"StarMayBeEmpty", "*AMES.V?", "AMES.V9\r\nGAMES.V9\r\nNAMES.V9\r\n"},
    {"StarInsideTheName", "G*S", "GAMES.V9\r\n"},
    // A trailing ".*" also matches a name without an extension.
    {"AnyExtensionIncludesNone", "README.*", "README\r\nREADME.TXT\r\n"},
    {"EveryName", "*.*",
     "A.B.C\r\nAMES.V9\r\nDISKS.V9\r\nGAMES.DSK\r\nGAMES.V9\r\nGAMES2.V9\r\nNAMES.V9\r\n"
     "README\r\nREADME.TXT\r\nSUB\r\n"},
    // Another directory's names are listed without their directory.
    {"InTheArgumentsDirectory", "SUB/*", "INNER.V9\r\n"},
    {"BackslashSeparatesDirectories", "SUB\\*.*", "INNER.V9\r\n"},
    // A drive prefix means the current drive (on POSIX hosts; Windows has real drives).
    {"DrivePrefix", "A:?AMES.V9", "GAMES.V9\r\nNAMES.V9\r\n"},
    // Nothing matched is the front end's to say, with the pattern and the directory.
    {"NothingMatches", "NOTHING", "", ""},
};

class BuiltinListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(BuiltinListing, HoldsTheMatchingNamesSorted) {
  const ListingCase& c = GetParam();
  ScratchDir scratch;
  for (const char* file : {"games.v9", "Games2.V9", "NAMES.V9", "ames.v9", "GAMES.DSK", "readme",
                           "README.TXT", "a.b.c", ".hidden.v9", ".V9"})
    testing::write_file(scratch / file, "x");
  std::filesystem::create_directories(scratch / "DISKS.V9");
  std::filesystem::create_directories(scratch / "sub");
  testing::write_file(scratch / "sub/inner.v9", "x");
  CurrentDirectory here(scratch.path());
  testing::set_environment("COMSPEC", std::nullopt);
  FaultHost host;

  std::string said;
  ListingResult result = run_listing_command(host, split_argument(c.argument, ".V9"),
                                             [&](BytesView line) { (said += line) += '\n'; });

  EXPECT_EQ(testing::read_file(scratch / std::string(kListingFile)), c.listing);
  EXPECT_EQ(said, c.errors);
  EXPECT_EQ(result.left_out, 0);
  EXPECT_EQ(host.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Patterns, BuiltinListing, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A host name that the name check would refuse (it could never be opened as listed) is
// left out with a line and counted, like one that cannot be listed; the names around it
// are listed, so that one odd name does not end the batch.
TEST(BuiltinListing, LeavesOutEveryNameTheNameCheckRefuses) {
  ScratchDir scratch;
  for (const char* file : {"a.v9", "plus+x.v9", "com,ma.v9", "semi;c.v9", "eq=al.v9", "z.v9"})
    testing::write_file(scratch / file, "x");
  CurrentDirectory here(scratch.path());
  testing::set_environment("COMSPEC", std::nullopt);
  FaultHost host;
  std::string said;

  ListingResult result = run_listing_command(host, split_argument("*", ".V9"),
                                             [&](BytesView line) { (said += line) += '\n'; });

  EXPECT_EQ(testing::read_file(scratch / std::string(kListingFile)), "A.V9\r\nZ.V9\r\n");
  EXPECT_EQ(said,
            "\"com,ma.v9\": left out: not a name the tools can open\n"
            "\"eq=al.v9\": left out: not a name the tools can open\n"
            "\"plus+x.v9\": left out: not a name the tools can open\n"
            "\"semi;c.v9\": left out: not a name the tools can open\n");
  EXPECT_EQ(result.left_out, 4);
}

}  // namespace
}  // namespace ti
