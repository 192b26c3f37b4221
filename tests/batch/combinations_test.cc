// SPDX-License-Identifier: MIT
// Pairs of conditions that each have tests of their own, together: two options (which
// one decides), a second "--", options and patterns mixed, and several arguments whose
// outcomes differ (damage, nothing matched, an image of the wrong kind, a failure
// report: which status wins, and whether the later arguments still run). Whole runs of
// both tools over the in-memory host with the built-in interpreter.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/image_extensions.h"
#include "retrack/retrack_settings.h"
#include "tests/fixtures/memory_host.h"
#include "tests/fixtures/program_output.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/small_images.h"
#include "tests/fixtures/track_image_builder.h"
#include "unspool/unspool_settings.h"

namespace ti::testing {
namespace {

enum class Tool { unspool, retrack };

const std::string kNotAnImage(20, '\0');

// A track image whose volume information block fails the volume check.
std::string not_a_pc99_disk() {
  std::string sectors = SectorImageBuilder(18, 9).build();
  sectors[13] = 'X';
  return track_image_from_sectors(sectors, {Density::fm, CheckBytes::crc, {}});
}

// A track image with one sector's data check bytes wrong: converted, with damage.
std::string damaged_track_image() {
  return track_image_from_sectors(SectorImageBuilder(18, 9).build(),
                                  {Density::fm, CheckBytes::crc, {}},
                                  [](RecordedSector& s, unsigned track) {
                                    if (track == 1 && s.sector == 4)
                                      s.data_check = std::array<std::uint8_t, 2>{1, 2};
                                  });
}

// Every directory of these runs: a good image, one of the wrong kind, and a directory
// that bears an image's name (a failure at its opening), for each tool.
void lay_out(MemoryHost& host) {
  host.put_file("GOOD.V9", one_file_sector_image(32, 8));
  host.put_file("GOOD2.V9", one_file_sector_image(32, 8));
  host.put_file("BAD.V9", kNotAnImage);
  host.put_directory("BROKEN.V9");
  host.put_file("GOOD.DSK", empty_track_image(18));
  host.put_file("BAD.DSK", not_a_pc99_disk());
  host.put_file("DAMAGED.DSK", damaged_track_image());
  host.put_directory("BROKEN.DSK");
}

struct ToolRun {
  int status = -1;
  std::string output;
  std::string errors;
  int listings = 0;  // how often the listing lock was taken: one per argument listed
  bool listing_left = false;
  std::vector<std::string> names;  // the directory afterwards
};

ToolRun run_tool(Tool tool, const std::vector<std::string>& args) {
  MemoryHost host;
  lay_out(host);
  ToolRun r;
  r.status = run_batch(tool == Tool::unspool ? unspool_settings() : retrack_settings(), host, args);
  r.output = host.output;
  r.errors = host.errors;
  r.listings = host.locks;
  r.listing_left = host.exists(kListing);
  r.names = host.names(".");
  EXPECT_FALSE(host.locked) << "the listing lock is released at the end";
  EXPECT_EQ(host.open_handles(), 0u);
  return r;
}

// Two command lines that must come to the same run.
struct SameRun {
  std::string name;
  Tool tool;
  std::vector<std::string> args;
  std::vector<std::string> same_as;
};

std::ostream& operator<<(std::ostream& out, const SameRun& c) { return out << c.name; }

const SameRun kSameRuns[] = {
    // The first of --help, --version and an unknown option decides; patterns beside
    // them are never listed.
    {"HelpBeforeVersion", Tool::unspool, {"--help", "--version"}, {"--help"}},
    {"VersionBeforeHelp", Tool::retrack, {"-V", "-h"}, {"--version"}},
    {"VersionWithPatterns", Tool::unspool, {"good", "-V", "bad"}, {"-V"}},
    {"HelpAfterAPattern", Tool::retrack, {"good", "--help"}, {"-h"}},
    {"HelpBeforeAnUnknownOption", Tool::unspool, {"-h", "--bogus"}, {"--help"}},
    {"UnknownOptionBeforeHelp", Tool::unspool, {"--bogus", "-h"}, {"--bogus"}},
    {"FirstOfTwoUnknownOptions", Tool::retrack, {"-q", "--bogus", "good"}, {"-q"}},
    {"UnknownOptionAfterPatterns", Tool::unspool, {"good", "bad", "-q"}, {"-q"}},
    // After "--", options are patterns; a second "--" is a pattern too.
    {"EndOfOptionsThenHelp", Tool::unspool, {"--", "--help"}, {"--", "--HELP"}},
    {"SecondEndOfOptionsIsAPattern", Tool::retrack, {"--", "--", "good"}, {"--", "--", "GOOD"}},
    // "-" alone is a pattern, before "--" too.
    {"DashAloneIsAPattern", Tool::unspool, {"-", "good"}, {"--", "-", "good"}},
    // unspool's own options: --help outranks options that cannot be given together; of
    // two catalogue forms the last decides; the catalogue writes nothing in any form.
    {"HelpBesideOptionsThatClash", Tool::unspool, {"--tifiles", "--plain", "-h"}, {"-h"}},
    {"LastCatalogueFormDecides", Tool::unspool, {"--list=tsv", "--list", "good"}, {"-l", "good"}},
    {"LastCatalogueFormDecidesTsv", Tool::unspool, {"-l", "--list=tsv", "good"},
     {"--list=tsv", "good"}},
    {"CatalogueBesideAForm", Tool::unspool, {"-t", "--list", "good"}, {"--list", "good"}},
    // Empty arguments are passed over wherever they stand.
    {"EmptyArgumentsBesideOptions", Tool::unspool, {"", "-V", " "}, {"--version"}},
    {"EmptyArgumentsBesideAPattern", Tool::retrack, {" ", "good", ""}, {"good"}},
};

class SameRunTest : public ::testing::TestWithParam<SameRun> {};

TEST_P(SameRunTest, AsTheCommandLineThatDecides) {
  const SameRun& c = GetParam();
  ToolRun combined = run_tool(c.tool, c.args);
  ToolRun reference = run_tool(c.tool, c.same_as);
  EXPECT_EQ(combined.status, reference.status);
  EXPECT_EQ(combined.output, reference.output);
  EXPECT_EQ(combined.errors, reference.errors);
  EXPECT_EQ(combined.listings, reference.listings);
  EXPECT_EQ(combined.names, reference.names);
}

INSTANTIATE_TEST_SUITE_P(Combined, SameRunTest, ::testing::ValuesIn(kSameRuns),
                         [](const auto& param_info) { return param_info.param.name; });

// Several arguments with outcomes of their own: what the run prints, its status, how
// many arguments were listed.
struct Outcomes {
  std::string name;
  Tool tool;
  std::vector<std::string> args;
  std::string output;  // after the start lines
  int status;
  int listings;  // an argument without extension that matches nothing: one per extension
  std::string errors = {};
  bool listing_left = false;
  bool start_lines = true;  // the banner is printed (not after an unknown option)
};

std::ostream& operator<<(std::ostream& out, const Outcomes& c) { return out << c.name; }

// An argument without an extension that matches nothing is listed under the tool's own
// extension and then under each other extension of a kind the tool reads.
int tries_of_nothing(std::initializer_list<ImageKind> reads) {
  int tries = 0;
  for (const ImageExtension& extension : kImageExtensions)
    for (ImageKind kind : reads) tries += extension.kind == kind;
  return tries;
}
const int kUnspoolTries = tries_of_nothing({ImageKind::sector_image, ImageKind::track_image});
const int kRetrackTries = tries_of_nothing({ImageKind::track_image});

// The line of an argument that matched nothing: the pattern and the directory.
std::string nothing(const std::string& pattern, Tool tool = Tool::unspool) {
  return std::string(tool == Tool::unspool ? "unspool: " : "retrack: ") + pattern +
         ": nothing matched in the current directory\n";
}
const std::string kCopyGood = "Copying  GOOD.V9:LOAD > GOOD\\LOAD\r\n";
const std::string kCopyGood2 = "Copying  GOOD2.V9:LOAD > GOOD2\\LOAD\r\n";
const std::string kConvertGood = "Converting  GOOD.DSK > GOOD.V9\r\n";
const std::string kConvertDamaged = "Converting  DAMAGED.DSK > DAMAGED.V9\r\n";
const std::string kDamage =
    "retrack: DAMAGED.DSK: sector 4 on track 1: bad check bytes in its data field, kept as read\n";
const std::string kBadDsk = "Converting  BAD.DSK > BAD.V9\r\nBAD.DSK is not a PC99 disk.\r\n";

const Outcomes kOutcomes[] = {
    // An image of the wrong kind stops the batch (2), which outranks an argument that
    // matched nothing (3), before it or never listed after it.
    {"NothingThenWrongKind", Tool::unspool, {"nothing", "bad"}, "BAD.V9 is not a V9T9 disk.\r\n",
     2, kUnspoolTries + 1, nothing("NOTHING.V9")},
    {"WrongKindThenNothing", Tool::unspool, {"bad", "nothing"}, "BAD.V9 is not a V9T9 disk.\r\n",
     2, 1},
    {"WrongKindStopsTheLaterImages", Tool::retrack, {"good", "bad", "good"},
     kConvertGood + kBadDsk, 2, 2},
    {"NothingThenWrongKindInRetrack", Tool::retrack, {"nothing", "bad"},
     kBadDsk, 2, kRetrackTries + 1, nothing("NOTHING.DSK", Tool::retrack)},
    // Nothing matched: the later arguments still run, and the status is 3.
    {"NothingBetweenGoodOnes", Tool::unspool, {"good", "nothing", "good2"},
     kCopyGood + kCopyGood2, 3, kUnspoolTries + 2, nothing("NOTHING.V9")},
    {"NothingLast", Tool::retrack, {"good", "nothing"}, kConvertGood, 3, 1 + kRetrackTries,
     nothing("NOTHING.DSK", Tool::retrack)},
    {"TwoThatMatchNothing", Tool::unspool, {"none1", "none2"}, "", 3, 2 * kUnspoolTries,
     nothing("NONE1.V9") + nothing("NONE2.V9")},
    // A failure report (1) outranks both, and ends the run with the listing left.
    {"NothingThenFailure", Tool::unspool, {"nothing", "broken"},
     "\r\nPath/File access error in line 0 of module UNSPOOL  at address 0002:0001\r\n", 1, kUnspoolTries + 1,
     nothing("NOTHING.V9") + "unspool: BROKEN.V9: Is a directory\n", true},
    {"FailureInRetrackAfterNothing", Tool::retrack, {"nothing", "broken", "good"},
     "Converting  BROKEN.DSK > BROKEN.V9\r\n"
     "\r\nPath/File access error in module RETRACK  at address 0003:0002\r\n", 1, kRetrackTries + 1,
     nothing("NOTHING.DSK", Tool::retrack) + "retrack: BROKEN.DSK: Is a directory\n", true},
    // The same image twice: its directory is there the second time, and reused.
    {"SameImageTwice", Tool::unspool, {"good", "GOOD.V9"}, kCopyGood + kCopyGood, 0, 2},
    // After "--" a second "--" is a pattern, and matches nothing here.
    {"SecondEndOfOptionsAlone", Tool::retrack, {"--", "--"}, "", 3, kRetrackTries,
     nothing("--.DSK", Tool::retrack)},
    // An unknown option among patterns: named on the error stream with the usage line,
    // nothing listed.
    {"UnknownOptionAmongPatterns", Tool::unspool, {"good", "-q", "bad"}, "", 64, 0,
     "unspool: -q: unknown option\nusage: unspool [option]... [--] filename[.v9]...\n", false,
     false},
    // Damage (4) is the least severe of all.
    {"DamageAlone", Tool::retrack, {"damaged"}, kConvertDamaged, 4, 1, kDamage},
    {"DamageThenNothing", Tool::retrack, {"damaged", "nothing"}, kConvertDamaged, 3, 1 + kRetrackTries,
     kDamage + nothing("NOTHING.DSK", Tool::retrack)},
    {"DamageThenWrongKind", Tool::retrack, {"damaged", "bad"}, kConvertDamaged + kBadDsk, 2, 2,
     kDamage},
    {"DamageThenFailure", Tool::retrack, {"damaged", "broken"},
     kConvertDamaged + "Converting  BROKEN.DSK > BROKEN.V9\r\n"
     "\r\nPath/File access error in module RETRACK  at address 0003:0002\r\n", 1, 2,
     kDamage + "retrack: BROKEN.DSK: Is a directory\n", true},
    // --keep-going passes over an image of the wrong kind: the later images and
    // arguments run, the status is still 2, and a failure after it still wins.
    {"KeepGoingPastWrongKind", Tool::unspool, {"-k", "bad", "good"},
     "BAD.V9 is not a V9T9 disk.\r\n" + kCopyGood, 2, 2},
    {"KeepGoingThenNothing", Tool::retrack, {"--keep-going", "bad", "nothing"}, kBadDsk, 2, 1 + kRetrackTries,
     nothing("NOTHING.DSK", Tool::retrack)},
    {"KeepGoingThenFailure", Tool::unspool, {"bad", "broken", "-k"},
     "BAD.V9 is not a V9T9 disk.\r\n"
     "\r\nPath/File access error in line 0 of module UNSPOOL  at address 0002:0001\r\n", 1, 2,
     "unspool: BROKEN.V9: Is a directory\n", true},
    // A pattern and an option-like pattern after "--".
    {"PatternThatBeginsWithADash", Tool::retrack, {"--", "-good", "good"}, kConvertGood, 3, kRetrackTries + 1,
     nothing("-GOOD.DSK", Tool::retrack)},
};

class OutcomesTest : public ::testing::TestWithParam<Outcomes> {};

TEST_P(OutcomesTest, TheMostSevereStatusWins) {
  const Outcomes& c = GetParam();
  ToolRun r = run_tool(c.tool, c.args);
  const std::string& start = c.tool == Tool::unspool ? kUnspoolStart : kRetrackStart;
  EXPECT_EQ(r.output, (c.start_lines ? start : std::string()) + c.output);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.listings, c.listings) << "arguments listed";
  EXPECT_EQ(r.errors, c.errors);
  EXPECT_EQ(r.listing_left, c.listing_left);
}

INSTANTIATE_TEST_SUITE_P(Combined, OutcomesTest, ::testing::ValuesIn(kOutcomes),
                         [](const auto& param_info) { return param_info.param.name; });

// A pattern refused before anything is listed (a character of the name check, a command
// over 124 characters) leaves an old listing file as it was and starts no interpreter.
TEST(RefusedPattern, LeavesAnOldListingAsItWas) {
  struct Row {
    std::string argument;
    bool comspec;
  };
  const Row rows[] = {{"a|b", false}, {std::string(100, 'a'), false}, {"a|b", true},
                     {std::string(100, 'a'), true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.argument + (row.comspec ? " with COMSPEC" : ""));
    MemoryHost host;
    lay_out(host);
    host.put_file(kListing, "OLD.V9\r\n");
    if (row.comspec) host.variables["COMSPEC"] = "/bin/interpreter";
    EXPECT_EQ(run_batch(unspool_settings(), host, {row.argument}), kExitFailure);
    EXPECT_EQ(host.contents(kListing), "OLD.V9\r\n");
    EXPECT_TRUE(host.programs_run.empty());
    EXPECT_FALSE(host.exists("OLD")) << "nothing extracted";
  }
}

// An option that needs a value, given last without one: named on the error stream with
// the usage line, status 64, nothing listed, whatever patterns stand before it. Neither
// tool has such an option yet, so the run is unspool's with one added.
TEST(OptionWithoutItsValue, EndsTheRunBeforeAnything) {
  ToolSettings settings = unspool_settings();
  settings.options.push_back({"-x", "--extra", OptionValue::required});
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string errors;
  };
  const std::string refused = "usage: unspool [option]... [--] filename[.v9]...\n";
  const Row rows[] = {
      {{"good", "-x"}, kExitUsage, "unspool: -x: the option needs a value\n" + refused},
      {{"good", "--extra"}, kExitUsage, "unspool: --extra: the option needs a value\n" + refused},
      {{"-x"}, kExitUsage, "unspool: -x: the option needs a value\n" + refused},
      // With its value, the run goes on.
      {{"-x", "value", "good"}, kExitNormal, ""},
  };
  for (const Row& row : rows) {
    std::string command_line;
    for (const std::string& arg : row.args) command_line += arg + " ";
    SCOPED_TRACE(command_line);
    MemoryHost host;
    lay_out(host);
    EXPECT_EQ(run_batch(settings, host, row.args), row.status);
    EXPECT_EQ(host.errors, row.errors);
    EXPECT_EQ(host.output, row.status == kExitUsage ? "" : kUnspoolStart + kCopyGood);
    EXPECT_EQ(host.locks, row.status == kExitUsage ? 0 : 1) << "arguments listed";
  }
}

}  // namespace
}  // namespace ti::testing
