// SPDX-License-Identifier: MIT
// A name as the file layer takes it in: which names the check refuses (and with which
// error), and how an accepted one is upper-cased and split, on a host without drives and
// on one with them.
#include "files/dos_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/run_time_error.h"

namespace ti {
namespace {

// One accepted name and the parts it must split into; keep_drive stands for the kind of host, true
// for one with drives.
struct NameCase {
  // Becomes the end of the test's name, so it must be unique within the suite and hold only
  // letters, digits and underscores.
  const char* what;
  std::string name;
  bool keep_drive;
  // Letter and colon in capitals, or empty when the name has no drive or keep_drive is false.
  std::string drive;
  bool absolute;
  // A separator at the end leaves an empty last component, while the root alone has no components
  // at all.
  std::vector<std::string> components;
};

// GoogleTest finds this by argument-dependent lookup and shows the label in place of the struct's
// raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class Accepted : public ::testing::TestWithParam<NameCase> {};

TEST_P(Accepted, UpperCasedAndSplit) {
  const NameCase& c = GetParam();
  // A refusal here throws, which fails the case before the parts are compared.
  DosName name = DosName::checked(c.name, c.keep_drive);
  EXPECT_EQ(name.drive(), c.drive);
  EXPECT_EQ(name.absolute(), c.absolute);
  EXPECT_EQ(name.components(), c.components);
  // Taken without the check, an accepted name comes out the same.
  EXPECT_EQ(DosName::unchecked(c.name, c.keep_drive), name);
}

// Either slash separates, and a run of them counts once: "a//b\/c" gives A, B, C. A drive does not
// make a name absolute: with the drive kept, "d:x.v9" is relative and "c:\Games" is absolute.
// Upper-casing touches only a to z, so the byte E4 stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Names, Accepted,
    ::testing::Values(
        NameCase{"plain", "games.v9", false, "", false, {"GAMES.V9"}},
        NameCase{"only_a_to_z_change", "\xe4rger~1.v9", false, "", false, {"\xE4RGER~1.V9"}},
        NameCase{"backslashes", "disks\\Games\\x.dsk", false, "", false,
                 {"DISKS", "GAMES", "X.DSK"}},
        NameCase{"slashes_and_doubled", "a//b\\/c", false, "", false, {"A", "B", "C"}},
        NameCase{"absolute", "\\tmp\\x", false, "", true, {"TMP", "X"}},
        NameCase{"dots_kept", "..\\disks\\.", false, "", false, {"..", "DISKS", "."}},
        NameCase{"trailing_separator_names_a_directory", "out\\", false, "", false,
                 {"OUT", ""}},
        NameCase{"separator_alone", "\\", false, "", true, {}},
        NameCase{"drive_dropped", "c:games", false, "", false, {"GAMES"}},
        NameCase{"drive_alone_dropped", "C:", false, "", false, {}},
        NameCase{"drive_kept_in_capitals", "c:\\Games", true, "C:", true, {"GAMES"}},
        NameCase{"drive_kept_relative", "d:x.v9", true, "D:", false, {"X.V9"}},
        NameCase{"spaces_kept", " my disk .v9", false, "", false, {" MY DISK .V9"}}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

struct RefusedCase {
  const char* what;
  std::string name;
  bool keep_drive;
  // The number that the thrown RunTimeError must carry.
  int error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, RaisesTheCheckError) {
  const RefusedCase& c = GetParam();
  // Stays 0 when nothing is thrown, so a name wrongly accepted shows up as a mismatch with the
  // expected error.
  int raised = 0;
  try {
    DosName::checked(c.name, c.keep_drive);
  } catch (const RunTimeError& e) {
    raised = e.number();
  }
  EXPECT_EQ(raised, c.error);
}

// The empty name has an error number of its own; the other rows share bad_file_name. A colon
// passes only right after a drive letter: "1:x" has no letter before it, and "c:a:b" has a second
// colon. The NUL row gives its length, 3, because a string built from the bare literal would end
// after the "a".
INSTANTIATE_TEST_SUITE_P(
    Names, Refused,
    ::testing::Values(
        RefusedCase{"empty", "", false, err::bad_file_name_or_number},
        RefusedCase{"star", "*.v9", false, err::bad_file_name},
        RefusedCase{"question_mark", "disk?.v9", false, err::bad_file_name},
        RefusedCase{"colon_after_drive", "c:a:b", true, err::bad_file_name},
        RefusedCase{"colon_without_drive", "1:x", false, err::bad_file_name},
        RefusedCase{"control_byte", "a\tb", false, err::bad_file_name},
        RefusedCase{"nul_byte", std::string("a\0b", 3), false, err::bad_file_name},
        RefusedCase{"plus", "a+b", false, err::bad_file_name},
        RefusedCase{"quote", "\"a", false, err::bad_file_name},
        RefusedCase{"brackets", "a[1]", false, err::bad_file_name},
        RefusedCase{"pipe", "a|b", false, err::bad_file_name},
        RefusedCase{"redirect", "a>b", false, err::bad_file_name},
        RefusedCase{"semicolon_comma_equals", "a;b,c=d", false, err::bad_file_name}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST(DosName, UncheckedTakesWhatTheCheckRefuses) {
  // A directory about to be made, and a listing pattern's directory part, skip the check.
  DosName name = DosName::unchecked("a+b\\*", false);
  // Skipping the check still upper-cases and splits: the plus and the star come through unchanged.
  EXPECT_EQ(name.components(), (std::vector<std::string>{"A+B", "*"}));
  // The empty name, an error when checked, is here simply a name without components.
  EXPECT_TRUE(DosName::unchecked("", false).components().empty());
}

struct InsideCase {
  const char* what;
  std::string name;
  std::string directory;
  // Applies to both names, as both are taken in on the same host.
  bool keep_drive;
  bool inside;
};

void PrintTo(const InsideCase& c, std::ostream* os) { *os << c.what; }

class DirectlyInside : public ::testing::TestWithParam<InsideCase> {};

TEST_P(DirectlyInside, OneComponentMoreThanTheDirectory) {
  const InsideCase& c = GetParam();
  // Neither name goes through the check, so no case can end in a refusal and only the comparison
  // is tested.
  DosName name = DosName::unchecked(c.name, c.keep_drive);
  DosName directory = DosName::unchecked(c.directory, c.keep_drive);
  EXPECT_EQ(name.directly_inside(directory), c.inside);
}

// Drive, absoluteness and leading components must all agree, with exactly one component left over.
// "games\load\" splits into GAMES, LOAD and an empty one, two more than GAMES, so it is not
// directly inside. "c:games\load" is inside GAMES once the drive is dropped, but with drives kept
// D: and C: differ.
INSTANTIATE_TEST_SUITE_P(
    Names, DirectlyInside,
    ::testing::Values(
        InsideCase{"file_in_it", "games\\load", "GAMES", false, true},
        InsideCase{"other_separator_and_case", "Games/Load", "games", false, true},
        InsideCase{"nested_directory", "out\\games\\load", "OUT\\GAMES", false, true},
        InsideCase{"deeper", "games\\sub\\load", "GAMES", false, false},
        InsideCase{"the_directory_itself", "games", "GAMES", false, false},
        InsideCase{"trailing_separator", "games\\load\\", "GAMES", false, false},
        InsideCase{"other_directory", "other\\load", "GAMES", false, false},
        InsideCase{"absolute_and_relative", "\\games\\load", "GAMES", false, false},
        InsideCase{"drive_dropped_on_posix", "c:games\\load", "GAMES", false, true},
        InsideCase{"other_drive", "d:games\\load", "C:GAMES", true, false},
        InsideCase{"same_drive", "c:games\\load", "C:GAMES", true, true}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

}  // namespace
}  // namespace ti
