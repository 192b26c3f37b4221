// SPDX-License-Identifier: MIT
// Hostile names and paths, end to end with the built programs: whatever the names on a
// disk or on the command line hold, nothing is written outside the output directory,
// nothing is run, and a link is never written through.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/small_images.h"

namespace ti::testing {
namespace {

constexpr std::size_t kNameLength = 10;

ProgramResult run_in(const std::string& program, const std::string& directory,
                     std::vector<std::string> args) {
  return run_program({.program = program, .args = std::move(args), .directory = directory});
}

// The host file names that the progress lines of base's image name: what follows
// " > " + base + "\" up to the end of the line.
std::vector<std::string> named_files(const std::string& output, const std::string& base) {
  std::vector<std::string> names;
  const std::string marker = " > " + base + "\\";
  for (std::size_t at = output.find(marker); at != std::string::npos;
       at = output.find(marker, at + 1)) {
    std::size_t start = at + marker.size();
    std::size_t end = output.find("\r\n", start);
    names.push_back(output.substr(start, end == std::string::npos ? end : end - start));
  }
  return names;
}

// Bytes a host file name may hold and still be opened; a name with any of the others is
// refused (error 64) once its progress line is out.
bool refused_in_a_name(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '|'; }

// The name a file gets on the disk, for TI names that are no device names and have no
// trailing blanks: each of * = \ / [ ] : ; , < > ? + blank and . becomes its value + 128,
// the letters a-z capitals (the file layer creates names in capitals), and a name of
// more than 8 bytes gets a "." after the eighth.
std::string created_name(const std::string& ti_name) {
  static const std::string kReplaced = "*=\\/[]:;,<>?+ .";
  std::string name;
  for (char c : ti_name) {
    if (kReplaced.find(c) != std::string::npos)
      name += static_cast<char>(static_cast<unsigned char>(c) + 128);
    else if (c >= 'a' && c <= 'z')
      name += static_cast<char>(c - 'a' + 'A');
    else
      name += c;
  }
  return name.size() > 8 ? name.substr(0, 8) + "." + name.substr(8) : name;
}

// Names meant to climb out of the output directory or to reach a device, and the name
// each file is created under. A TI name holds at most 10 bytes: longer ones are cut.
const std::pair<std::string, std::string> kSpecialNames[] = {
    {"/", "\xAF"},
    {"\\", "\xDC"},
    {"..", "\xAE\xAE"},
    {".", "\xAE"},
    {"../..", "\xAE\xAE\xAF\xAE\xAE"},
    {"..\\..\\X", "\xAE\xAE\xDC\xAE\xAE\xDC" "X"},
    {"/ETC/PASSWD", "\xAF" "ETC\xAF" "PAS.SW"},
    {"C:\\AUTOEXEC", "C\xBA\xDC" "AUTOE.XE"},
    {"CON", "CON_"},
    {"NUL", "NUL_"},
    {"AUX", "AUX_"},
    {"PRN", "PRN_"},
    {"CLOCK$", "CLOCK$_"},
    {"LPT1", "LPT1_"},
    {"COM4", "COM4_"},
    {"com7", "COM7_"},  // a device name in any case
    {"COM9", "COM9_"},
    {"conout$", "CONOUT$_"},
    {"CON1", "CON1"},
    {" CON", "\xA0" "CON"},
    {"A B", "A\xA0" "B"},
    {"  LEAD", "\xA0\xA0" "LEAD"},
    {"~~~~~~~~.~", "~~~~~~~~.\xAE~"},
    {"*.*", "\xAA\xAE\xAA"},
    {"?", "\xBF"},
};

// TI file names holding every byte value, "/", "\", "..", device names and blanks, spread
// over several images: one image of all the names that can be written, and one image for
// each byte that ends the run, its refused name after a good one. After all the runs the
// scratch tree holds the images, their output directories, the files under the names
// stated here, the listing file of the last failing run, and nothing else.
TEST(HostileNames, EveryByteValueStaysInsideTheOutputDirectory) {
  ScratchDir scratch;
  std::vector<std::string> writable_names;
  std::set<std::string> expected = {kListing, "ALL.V9", "ALL/"};
  std::string pool;
  for (unsigned b = 0; b < 256; ++b)
    if (!refused_in_a_name(static_cast<unsigned char>(b))) pool += static_cast<char>(b);
  for (std::size_t at = 0; at < pool.size(); at += kNameLength) {
    writable_names.push_back(pool.substr(at, kNameLength));
    expected.insert("ALL/" + created_name(writable_names.back()));
  }
  for (const auto& [ti_name, created] : kSpecialNames) {
    writable_names.push_back(ti_name);
    expected.insert("ALL/" + created);
  }

  {
    SectorImageBuilder disk(1440, 18);
    for (std::size_t i = 0; i < writable_names.size(); ++i)
      disk.add_file({.name = writable_names[i]}, pattern_data(300, static_cast<unsigned>(i)), 1);
    write_file(scratch / "ALL.V9", disk.build());
  }
  std::vector<std::string> failing_images;
  for (unsigned b = 0; b < 256; ++b) {
    if (!refused_in_a_name(static_cast<unsigned char>(b))) continue;
    char base[8];
    std::snprintf(base, sizeof base, "B%02X", b);
    SectorImageBuilder disk;
    disk.add_file({.name = "GOOD"}, pattern_data(256, b), 1);
    disk.add_file({.name = std::string("A") + static_cast<char>(b) + "B"}, pattern_data(256), 1);
    write_file(scratch / (std::string(base) + ".V9"), disk.build());
    failing_images.push_back(base);
    for (const char* path : {".V9", "/", "/GOOD"}) expected.insert(std::string(base) + path);
  }

  ProgramResult all = run_in(unspool_binary(), scratch.path(), {"ALL"});
  ASSERT_EQ(all.exit_status, 0) << all.output;
  EXPECT_EQ(all.output.find(" at address "), std::string::npos) << all.output;
  EXPECT_EQ(named_files(all.output, "ALL").size(), writable_names.size()) << all.output;

  for (const std::string& base : failing_images) {
    ProgramResult result = run_in(unspool_binary(), scratch.path(), {base});
    EXPECT_NE(result.output.find("\r\nBad file name in line 100 of module UNSPOOL "),
              std::string::npos)
        << base << ":\n" << result.output;
  }

  std::vector<std::string> tree = walk_tree(scratch.path());
  for (const std::string& path : tree)
    EXPECT_TRUE(expected.count(path)) << "written under a name not stated here: " << hex_dump(path);
  for (const std::string& path : expected)
    EXPECT_TRUE(std::find(tree.begin(), tree.end(), path) != tree.end())
        << "missing: " << hex_dump(path);
}

// Arguments that a command interpreter would take for commands: the programs hand them
// to nothing that runs them. Characters that a file name may not hold end the run with
// the report of error 64 before anything is listed; the others are just a pattern that
// matches no image.
struct ShellCase {
  std::string argument;
  bool bad_name;  // the report of error 64; otherwise a normal end with nothing matched
};

std::ostream& operator<<(std::ostream& out, const ShellCase& c) { return out << c.argument; }

class ShellMetacharacters : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellMetacharacters, NothingIsRunAndNothingWritten) {
  const ShellCase& c = GetParam();
  for (const std::string& program : {unspool_binary(), retrack_binary()}) {
    ScratchDir scratch;
    write_file(scratch / "GAMES.V9", SectorImageBuilder().build());
    write_file(scratch / "GAMES.DSK", "not a track image");
    std::vector<std::string> before = walk_tree(scratch.path());

    ProgramResult result = run_in(program, scratch.path(), {c.argument});
    // Nothing is matched by such a name: exit status 3.
    EXPECT_EQ(result.exit_status, c.bad_name ? 1 : 3) << result.output;
    bool reported = result.output.find("\r\nBad file name in ") != std::string::npos;
    EXPECT_EQ(reported, c.bad_name) << result.output;
    EXPECT_EQ(walk_tree(scratch.path()), before) << program << " " << c.argument;
  }
}

const ShellCase kShellCases[] = {
    {"GAMES;touch MARKER", true},
    {"GAMES|touch MARKER", true},
    {"GAMES>MARKER", true},
    {"GAMES<MARKER", true},
    {"\"GAMES\"", true},
    {"GAMES\";touch MARKER;\"", true},
    {"GAMES=1", true},
    {"GAMES+1", true},
    {"GAMES&touch MARKER", false},
    {"$(touch MARKER)", false},
    {"`touch MARKER`", false},
    {"'GAMES'", false},
    {"GAMES&&touch MARKER", false},
    {"GAMES$IFS", false},
    {"%COMSPEC%", false},
};

INSTANTIATE_TEST_SUITE_P(Arguments, ShellMetacharacters, ::testing::ValuesIn(kShellCases));

bool is_named_pipe(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A sector image of one file, LOAD.
std::string one_file_image() {
  SectorImageBuilder disk;
  disk.add_file({.name = "LOAD"}, pattern_data(700, 7), 2);
  return disk.build();
}

// A link named like the listing file: the listing replaces the link, and the file it
// pointed to is left as it was.
TEST(HostileNames, ListingFileLinkLeavesItsTargetAlone) {
  for (bool retrack : {false, true}) {
    ScratchDir scratch, elsewhere;
    const std::string target = elsewhere / "precious.txt";
    write_file(target, "keep me");
    ASSERT_EQ(::symlink(target.c_str(), (scratch / kListing).c_str()), 0);
    if (retrack)
      write_file(scratch / "GAMES.DSK", empty_track_image(18));
    else
      write_file(scratch / "GAMES.V9", one_file_image());

    ProgramResult result =
        run_in(retrack ? retrack_binary() : unspool_binary(), scratch.path(), {"GAMES"});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(read_file(target), "keep me");
    EXPECT_EQ(list_dir(elsewhere.path()), std::vector<std::string>{"precious.txt"});
    EXPECT_FALSE(exists(scratch / kListing)) << "the listing replaced the link and was deleted";
  }
}

// A listed image that is a named pipe (nobody writes into it) is refused at once, as a
// file that may not be read, instead of waiting for data that never comes.
TEST(HostileNames, NamedPipeAsImageIsRefused) {
  struct Tool {
    std::string program, image, report;
  };
  for (const Tool& tool :
       {Tool{unspool_binary(), "GAMES.V9",
             "\r\nPath/File access error in line 0 of module UNSPOOL  at address 0002:0001\r\n"},
        Tool{retrack_binary(), "GAMES.DSK",
             "\r\nPath/File access error in module RETRACK  at address 0003:0002\r\n"}}) {
    ScratchDir scratch;
    ASSERT_EQ(::mkfifo((scratch / tool.image).c_str(), 0666), 0);
    ProgramResult result = run_in(tool.program, scratch.path(), {"GAMES"});
    EXPECT_EQ(result.exit_status, 1) << result.output;
    EXPECT_NE(result.output.find(tool.report), std::string::npos) << result.output;
    EXPECT_TRUE(is_named_pipe(scratch / tool.image));
  }
}

// Output names that exist already as something that may not be written: the run ends
// with its report, and what stood there is untouched, the target of a link included.
struct ExistingOutput {
  std::string name;
  bool retrack;
  enum Kind {
    directory,
    read_only_file,
    link_to_file,
    dangling_link,
    link_to_directory,
    named_pipe
  } kind;
};

std::ostream& operator<<(std::ostream& out, const ExistingOutput& c) { return out << c.name; }

// The report each tool ends with when its output may not be written.
const std::string kUnspoolReport = "Bad file name or number in line 100 of module UNSPOOL ";
const std::string kRetrackReport = "Path/File access error in module RETRACK ";

class ExistingOutputName : public ::testing::TestWithParam<ExistingOutput> {};

TEST_P(ExistingOutputName, IsNeitherReplacedNorWrittenThrough) {
  const ExistingOutput& c = GetParam();
  ScratchDir scratch, elsewhere;
  const std::string output = c.retrack ? scratch / "GAMES.V9" : scratch / "GAMES/LOAD";
  const std::string target = elsewhere / "precious";
  if (c.retrack) {
    write_file(scratch / "GAMES.DSK", empty_track_image(18));
  } else {
    write_file(scratch / "GAMES.V9", one_file_image());
    ASSERT_EQ(::mkdir((scratch / "GAMES").c_str(), 0777), 0);
  }
  switch (c.kind) {
    case ExistingOutput::directory:
      ASSERT_EQ(::mkdir(output.c_str(), 0777), 0);
      write_file(output + "/inside", "keep me");
      break;
    case ExistingOutput::read_only_file:
      write_file(output, "keep me");
      ASSERT_EQ(::chmod(output.c_str(), 0444), 0);
      break;
    case ExistingOutput::link_to_file:
      write_file(target, "keep me");
      ASSERT_EQ(::symlink(target.c_str(), output.c_str()), 0);
      break;
    case ExistingOutput::dangling_link:
      ASSERT_EQ(::symlink(target.c_str(), output.c_str()), 0);
      break;
    case ExistingOutput::link_to_directory:
      ASSERT_EQ(::mkdir(target.c_str(), 0777), 0);
      ASSERT_EQ(::symlink(target.c_str(), output.c_str()), 0);
      break;
    case ExistingOutput::named_pipe:
      // Nobody reads it: a program that opened it for writing would wait for ever.
      ASSERT_EQ(::mkfifo(output.c_str(), 0666), 0);
      break;
  }
  std::vector<std::string> outside_before = walk_tree(elsewhere.path());

  ProgramResult result =
      run_in(c.retrack ? retrack_binary() : unspool_binary(), scratch.path(), {"GAMES"});
  EXPECT_EQ(result.exit_status, 1) << result.output;
  const std::string& report = c.retrack ? kRetrackReport : kUnspoolReport;
  EXPECT_NE(result.output.find("\r\n" + report), std::string::npos) << result.output;

  EXPECT_EQ(walk_tree(elsewhere.path()), outside_before);
  switch (c.kind) {
    case ExistingOutput::directory: EXPECT_EQ(read_file(output + "/inside"), "keep me"); break;
    case ExistingOutput::read_only_file: EXPECT_EQ(read_file(output), "keep me"); break;
    case ExistingOutput::link_to_file: EXPECT_EQ(read_file(target), "keep me"); break;
    case ExistingOutput::dangling_link: EXPECT_FALSE(exists(target)); break;
    case ExistingOutput::link_to_directory: break;  // the walk above: still empty
    case ExistingOutput::named_pipe: EXPECT_TRUE(is_named_pipe(output)); break;
  }
}

const ExistingOutput kExistingOutputs[] = {
    {"unspool_directory", false, ExistingOutput::directory},
    {"unspool_read_only_file", false, ExistingOutput::read_only_file},
    {"unspool_link_to_a_file", false, ExistingOutput::link_to_file},
    {"unspool_dangling_link", false, ExistingOutput::dangling_link},
    {"unspool_link_to_a_directory", false, ExistingOutput::link_to_directory},
    {"retrack_directory", true, ExistingOutput::directory},
    {"retrack_read_only_file", true, ExistingOutput::read_only_file},
    {"retrack_link_to_a_file", true, ExistingOutput::link_to_file},
    {"retrack_dangling_link", true, ExistingOutput::dangling_link},
    {"unspool_named_pipe", false, ExistingOutput::named_pipe},
    {"retrack_named_pipe", true, ExistingOutput::named_pipe},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ExistingOutputName, ::testing::ValuesIn(kExistingOutputs),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace ti::testing
