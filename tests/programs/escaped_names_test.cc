// SPDX-License-Identifier: MIT
// Names that hold CR, LF, ESC and C1 controls, in each kind of line the error stream
// has: the line after a failure report, a host name taken twice, an image of the wrong
// kind, nothing matched. Every such byte is escaped: each diagnostic stays one line, and
// nothing in it acts on a terminal, although the stream is a pipe here.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti::testing {
namespace {

std::string disk_of(std::initializer_list<std::string> names) {
  SectorImageBuilder disk(32, 8);
  unsigned seed = 1;
  for (const std::string& name : names) disk.add_file({.name = name}, pattern_data(100, seed++), 1);
  return disk.build();
}

struct EscapedCase {
  const char* name;
  bool unspool;
  std::function<void(const ScratchDir&)> prepare;
  std::vector<std::string> args;
  std::string errors;
};

void PrintTo(const EscapedCase& c, std::ostream* os) { *os << c.name; }

class EscapedNamesTest : public ::testing::TestWithParam<EscapedCase> {
 private:
  ComspecRemoved comspec_removed_;
};

TEST_P(EscapedNamesTest, KeepEachDiagnosticOneHarmlessLine) {
  const EscapedCase& c = GetParam();
  ScratchDir dir;
  c.prepare(dir);
  ProgramResult result =
      run_program({c.unspool ? unspool_binary() : retrack_binary(), c.args, dir.path()});
  EXPECT_EQ(result.errors, c.errors) << result.output;
  for (char byte : result.errors)
    EXPECT_TRUE(byte == '\n' || (static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F))
        << "a raw control byte on the error stream";
}

const EscapedCase kCases[] = {
    // A TI name with a carriage return and a line feed cannot be a host name: the
    // report's line names it, escaped, and the forged second line stays in it.
    {"FailureReportLine", true,
     [](const ScratchDir& dir) { write_file(dir / "A.V9", disk_of({"X\rY\nok:"})); },
     {"a"},
     "unspool: A\\X\\rY\\nok\\xBA: holds a control character, which no file name may "
     "hold\n"},
    // Two names that meet in one host name, with an escape sequence's introducer (C1
    // CSI alone, and as UTF-8) in them.
    {"HostNameTakenTwice", true,
     [](const ScratchDir& dir) {
       write_file(dir / "B.V9", disk_of({"a\x9B" "2J", "A\x9B" "2J", "c\xC2\x9B", "C\xC2\x9B"}));
     },
     {"b"},
     "unspool: B.V9:A\\x9B2J: written as B\\A\\x9B2J~1, since B.V9:a\\x9B2J took B\\A\\x9B2J\n"
     "unspool: B.V9:C\\xC2\\x9B: written as B\\C\\xC2\\x9B~1, since B.V9:c\\xC2\\x9B took "
     "B\\C\\xC2\\x9B\n"},
    // An image named with a C1 control, of the other kind; and one with ESC, which the
    // listing leaves out, in its own quoted form.
    {"ImageOfTheOtherKind", false,
     [](const ScratchDir& dir) {
       write_file(dir / "E\x9B.DSK", disk_of({"LOAD"}));
       write_file(dir / "F\x1B.DSK", disk_of({"LOAD"}));
     },
     {"*"},
     "retrack: \"F\\x1b.DSK\": left out: not a name the tools can open\n"
     "retrack: E\\x9B.DSK: is a V9T9 sector image already; unpack it with unspool\n"},
};

INSTANTIATE_TEST_SUITE_P(Lines, EscapedNamesTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ti::testing
