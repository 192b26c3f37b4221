// SPDX-License-Identifier: MIT
// Both Windows programs end to end, started as a user would and listing through the
// system's command interpreter (COMSPEC, cmd.exe): a whole conversion and extraction,
// patterns the interpreter would act on, patterns with blanks and a folder matching one,
// COMSPEC as a relative name or a path with blanks, reserved device names, read-only
// outputs, names with trailing dots and blanks, the listing lock, and a working
// directory beyond MAX_PATH. A program that cannot be started at all gives exit status
// 127 with the system's error on the error text.
#include "tests/fixtures/windows_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/exit_status.h"
#include "host/native_host.h"
#include "retrack/retrack_settings.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"
#include "tests/windows/exact_names.h"
#include "tests/windows/system_interpreter.h"

namespace ti::testing {
namespace {

namespace fs = std::filesystem;

// A run with COMSPEC naming the system's interpreter, unless the environment says else.
ProgramResult run(const std::string& program, const std::string& directory,
                  std::vector<std::string> args,
                  std::map<std::string, std::optional<std::string>> environment = {}) {
  if (!environment.count("COMSPEC")) environment["COMSPEC"] = system_interpreter();
  return run_program({program, std::move(args), directory, std::move(environment)});
}

// A small disk with two files, and its track image as PC99 keeps it.
std::string sample_sectors() {
  SectorImageBuilder disk;
  disk.volume_name("SAMPLE");
  disk.add_file({.name = "LOAD"}, std::string(300, 'L'));
  disk.add_file({.name = "README"}, std::string(600, 'R'), 2);
  return disk.build();
}

std::string sample_track_image() {
  return track_image_from_sectors(sample_sectors(), TrackLayout{Density::fm, CheckBytes::crc, {}});
}

// Every file below root with its bytes, to show that a run changed nothing.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const std::string& path : walk_tree(root))
    files[path] = path.back() == '/' ? "" : read_file(root + "/" + path);
  return files;
}

void write_long(const std::string& path, const std::string& bytes) {
  std::ofstream out(long_form(path), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.flush()) << path;
}

std::uintmax_t size_long(const std::string& path) {
  std::error_code ec;
  return fs::file_size(long_form(path), ec);
}

TEST(WindowsPrograms, ConvertAndUnpackThroughTheCommandInterpreter) {
  ScratchDir dir;
  write_file(dir / "sample.dsk", sample_track_image());

  ProgramResult converted = run(retrack_binary(), dir.path(), {"sample"});
  EXPECT_EQ(converted.exit_status, 0) << converted.output;
  EXPECT_EQ(converted.output, kRetrackStart + "Converting  sample.DSK > sample.V9\r\n");
  EXPECT_EQ(read_file(dir / "SAMPLE.V9"), sample_sectors());

  ProgramResult unpacked = run(unspool_binary(), dir.path(), {"*.v9"});
  EXPECT_EQ(unpacked.exit_status, 0) << unpacked.output;
  EXPECT_EQ(unpacked.output, kUnspoolStart + "Copying  SAMPLE.V9:LOAD > SAMPLE\\LOAD\r\n" +
                                 "Copying  SAMPLE.V9:README > SAMPLE\\README\r\n");
  EXPECT_EQ(read_file(dir / "SAMPLE/LOAD").size(), 128u + 2 * 256);
  EXPECT_EQ(read_file(dir / "SAMPLE/README").size(), 128u + 3 * 256);
  EXPECT_FALSE(exists(dir / kListing));
}

// An interpreter that cannot be started: "Illegal function call" before anything is
// listed; "Out of memory" is the other answer, for a system short of memory.
TEST(WindowsPrograms, AnInterpreterThatCannotStartIsIllegalFunctionCall) {
  ScratchDir dir;
  write_file(dir / "SAMPLE.DSK", sample_track_image());
  for (const std::string& comspec : {dir / "NOWHERE\\CMD.EXE", dir / "SAMPLE.DSK"}) {
    ProgramResult converted =
        run(retrack_binary(), dir.path(), {"sample"}, {{"COMSPEC", comspec}});
    EXPECT_EQ(masked_address(converted.output),
              kRetrackStart +
                  "\r\nIllegal function call in module RETRACK  at address ####:####\r\n")
        << comspec;
    EXPECT_FALSE(exists(dir / kListing));
  }
}

TEST(WindowsPrograms, ADriveInTheArgumentIsKept) {
  ScratchDir dir;
  write_file(dir / "SAMPLE.DSK", sample_track_image());
  std::string drive = dir.path().substr(0, 2);
  ASSERT_EQ(drive[1], ':');
  ProgramResult converted = run(retrack_binary(), dir.path(), {drive + "sample"});
  EXPECT_EQ(converted.exit_status, 0) << converted.output;
  EXPECT_EQ(read_file(dir / "SAMPLE.V9"), sample_sectors());
}

// Each character that cmd.exe acts on (joining, piping or grouping commands, redirecting,
// escaping, expanding variables, quoting) stops the run before the interpreter starts.
TEST(WindowsPrograms, PatternsTheInterpreterWouldActOnAreBadFileNames) {
  for (std::string special : {"&", "|", "<", ">", "^", "%", "!", "(", ")", "\""}) {
    SCOPED_TRACE(special);
    ScratchDir dir;
    write_file(dir / "GAMES.DSK", sample_track_image());
    write_file(dir / "GAMES.V9", sample_sectors());
    auto before = snapshot(dir.path());
    for (const std::string& argument :
         {"games" + special + "echo x>hit.txt", special + "path" + special, "a" + special}) {
      ProgramResult converted = run(retrack_binary(), dir.path(), {argument});
      EXPECT_EQ(masked_address(converted.output),
                kRetrackStart + "\r\nBad file name in module RETRACK  at address ####:####\r\n")
          << argument;
      EXPECT_EQ(converted.exit_status, 1) << converted.errors;
      ProgramResult unpacked = run(unspool_binary(), dir.path(), {argument + ".v9"});
      EXPECT_EQ(masked_address(unpacked.output),
                kUnspoolStart +
                    "\r\nBad file name in line 0 of module UNSPOOL  at address ####:####\r\n")
          << argument;
      EXPECT_EQ(unpacked.exit_status, 1) << unpacked.errors;
      EXPECT_EQ(snapshot(dir.path()), before) << argument;
    }
  }
}

// Images listed under a device's name are refused, not read from the device; a disk file
// of such a name gets its "_".
TEST(WindowsPrograms, ReservedDeviceNamesAreNeverOpened) {
  ScratchDir dir;
  RawFiles raw{{dir / "nul.dsk", dir / "con.dsk", dir / "com1.dsk", dir / kListing}};
  for (const char* image : {"nul.dsk", "con.dsk", "com1.dsk"}) {
    // Made under their exact names by the test, as another system could leave them.
    write_long(dir / image, sample_track_image());
  }
  for (const char* pattern : {"nul", "con", "com1", "*"}) {
    SCOPED_TRACE(pattern);
    ProgramResult converted = run(retrack_binary(), dir.path(), {pattern});
    std::string output = masked_address(converted.output);
    // Either the interpreter lists nothing for a device's name, or the image it lists is
    // refused access.
    if (output != kRetrackStart) {
      EXPECT_NE(output.find("\r\nPath/File access error in module RETRACK  at address "),
                std::string::npos)
          << output;
      EXPECT_EQ(converted.exit_status, 1);
    }
    EXPECT_EQ(sorted_names(dir.path()).size(), 3u + (output == kRetrackStart ? 0 : 1)) << output;
  }

  ScratchDir disk_dir;
  SectorImageBuilder disk;
  for (const char* name : {"CON", "NUL", "COM1", "LPT1"})
    disk.add_file({.name = name}, std::string(10, 'x'));
  write_file(disk_dir / "DEVICES.V9", disk.build());
  ProgramResult unpacked = run(unspool_binary(), disk_dir.path(), {"devices"});
  EXPECT_EQ(unpacked.exit_status, 0) << unpacked.output;
  EXPECT_EQ(list_dir(disk_dir / "DEVICES"),
            (std::vector<std::string>{"COM1_", "CON_", "LPT1_", "NUL_"}));
}

TEST(WindowsPrograms, AReadOnlyOutputIsKept) {
  ScratchDir dir;
  write_file(dir / "SAMPLE.DSK", sample_track_image());
  write_file(dir / "SAMPLE.V9", "an older image, read-only");
  fs::permissions(dir / "SAMPLE.V9", fs::perms::all, fs::perm_options::remove);
  ProgramResult converted = run(retrack_binary(), dir.path(), {"sample"});
  EXPECT_EQ(masked_address(converted.output),
            kRetrackStart + "Converting  SAMPLE.DSK > SAMPLE.V9\r\n" +
                "\r\nPath/File access error in module RETRACK  at address ####:####\r\n");
  EXPECT_EQ(converted.exit_status, 1);
  EXPECT_EQ(read_file(dir / "SAMPLE.V9"), "an older image, read-only");
  EXPECT_TRUE(exists(dir / kListing));

  // In UNSPOOL the file before the read-only one is complete, the report follows.
  ScratchDir unpack;
  write_file(unpack / "SAMPLE.V9", sample_sectors());
  fs::create_directory(unpack / "SAMPLE");
  write_file(unpack / "SAMPLE/README", "read-only");
  fs::permissions(unpack / "SAMPLE/README", fs::perms::all, fs::perm_options::remove);
  ProgramResult unpacked = run(unspool_binary(), unpack.path(), {"sample"});
  EXPECT_EQ(masked_address(unpacked.output),
            kUnspoolStart + "Copying  SAMPLE.V9:LOAD > SAMPLE\\LOAD\r\n" +
                "Copying  SAMPLE.V9:README > SAMPLE\\README\r\n" +
                "\r\nBad file name or number in line 100 of module UNSPOOL  at address "
                "####:####\r\n");
  EXPECT_EQ(read_file(unpack / "SAMPLE/LOAD").size(), 128u + 2 * 256);
  EXPECT_EQ(read_file(unpack / "SAMPLE/README"), "read-only");
}

// Outputs whose full paths are longer than the 260 characters of MAX_PATH: a working
// directory near that limit (a program cannot be started in a longer one) and images of
// long names. The built-in interpreter lists here (COMSPEC removed): Wine's cmd.exe does
// not list a name whose full path is longer than MAX_PATH.
TEST(WindowsPrograms, WriteOutputsBeyondMaxPath) {
  ScratchDir scratch;
  std::string here = scratch.path();
  while (here.size() < 200)
    here.append("/").append(std::min<std::size_t>(60, 210 - here.size()), 'D');
  fs::create_directories(long_form(here));
  std::string base(50, 'L');
  write_long(here + "/" + base + ".DSK", sample_track_image());

  const std::map<std::string, std::optional<std::string>> builtin = {{"COMSPEC", std::nullopt}};
  ProgramResult converted = run(retrack_binary(), here, {base}, builtin);
  EXPECT_EQ(converted.output,
            kRetrackStart + "Converting  " + base + ".DSK > " + base + ".V9\r\n");
  ASSERT_GT((here + "/" + base + ".V9").size(), 260u);
  EXPECT_EQ(size_long(here + "/" + base + ".V9"), sample_sectors().size());

  ProgramResult unpacked = run(unspool_binary(), here, {base}, builtin);
  EXPECT_EQ(unpacked.exit_status, 0) << unpacked.output;
  EXPECT_EQ(size_long(here + "/" + base + "/LOAD"), 128u + 2 * 256);
  EXPECT_EQ(size_long(here + "/" + base + "/README"), 128u + 3 * 256);
}

// The lock of a working directory's listing belongs to that directory: while this
// process holds it for one directory, runs in another go through (a wrong lock would
// make them wait for ever), and a run in the same directory goes through once it is
// released.
TEST(WindowsPrograms, TheListingLockHoldsUpOnlyItsOwnDirectory) {
  ScratchDir held, other;
  write_file(held / "SAMPLE.DSK", sample_track_image());
  write_file(other / "SAMPLE.DSK", sample_track_image());
  {
    CurrentDirectory here(held.path());
    ASSERT_EQ(native_host().lock_working_directory({}), 0);
  }
  ProgramResult elsewhere = run(retrack_binary(), other.path(), {"sample"});
  EXPECT_EQ(elsewhere.exit_status, 0) << elsewhere.output;
  native_host().unlock_working_directory();
  ProgramResult after = run(retrack_binary(), held.path(), {"sample"});
  EXPECT_EQ(after.exit_status, 0) << after.output;
  EXPECT_EQ(read_file(held / "SAMPLE.V9"), sample_sectors());
}

// A disk of one file whose name tells the disks apart.
std::string disk_holding(const std::string& file_name) {
  SectorImageBuilder disk;
  disk.add_file({.name = file_name}, std::string(100, 'x'));
  return disk.build();
}

// Patterns with blanks, in the folder and in the file name, with and without wildcards:
// each processes exactly the images it names, never one whose name is a part of it.
TEST(WindowsPrograms, PatternsWithBlanksNameExactlyTheirImages) {
  struct Row {
    std::string pattern;
    std::vector<std::string> made;  // the output directories, each holding FROM_<disk>
    std::string from;
  };
  const Row rows[] = {
      {"my disk", {"MY DISK"}, "MYDISK"},
      {"my d*", {"MY DISK"}, "MYDISK"},
      {"my disk.v?", {"MY DISK"}, "MYDISK"},
      {"my disks\\rec", {"REC"}, "MYDISKS"},
      {"my disks\\r*.v9", {"REC"}, "MYDISKS"},
      {"my disks\\*", {"REC"}, "MYDISKS"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    ScratchDir dir;
    write_file(dir / "MY DISK.V9", disk_holding("MYDISK"));
    write_file(dir / "DISK.V9", disk_holding("DISK"));
    write_file(dir / "MY.V9", disk_holding("MY"));
    fs::create_directory(dir / "my disks");
    fs::create_directory(dir / "disks");
    write_file(dir / "my disks/rec.v9", disk_holding("MYDISKS"));
    write_file(dir / "disks/rec.v9", disk_holding("DISKS"));
    auto before = walk_tree(dir.path());
    ProgramResult unpacked = run(unspool_binary(), dir.path(), {row.pattern});
    EXPECT_EQ(unpacked.exit_status, 0) << unpacked.output << unpacked.errors;
    std::vector<std::string> expected;
    for (const std::string& made : row.made) {
      expected.push_back(made + "/");
      expected.push_back(made + "/" + row.from);
    }
    EXPECT_EQ(paths_added(dir.path(), before), expected) << unpacked.output;
  }
}

// retrack with blanks: the image converted is the one named, into the current folder.
TEST(WindowsPrograms, RetrackConvertsTheImageWithBlanksInItsName) {
  for (const std::string pattern : {"my disks\\games", "my disks\\g*", "my games"}) {
    SCOPED_TRACE(pattern);
    ScratchDir dir;
    fs::create_directory(dir / "my disks");
    fs::create_directory(dir / "disks");
    write_file(dir / "my disks/games.dsk", sample_track_image());
    write_file(dir / "disks/games.dsk", "not this one");
    write_file(dir / "my games.dsk", sample_track_image());
    write_file(dir / "games.dsk", "not this one either");
    ProgramResult converted = run(retrack_binary(), dir.path(), {pattern});
    EXPECT_EQ(converted.exit_status, 0) << converted.output;
    std::string made = pattern == "my games" ? "MY GAMES.V9" : "GAMES.V9";
    EXPECT_EQ(read_file(dir / made), sample_sectors());
  }
}

// A folder named as the pattern is listed by DIR /B as what it holds: that content is
// never taken for images here. The folder itself is no image.
TEST(WindowsPrograms, AFolderMatchingThePatternIsNoListOfImages) {
  ScratchDir dir;
  fs::create_directory(dir / "GAMES.V9");
  write_file(dir / "GAMES.V9/ARK1.V9", disk_holding("INSIDE"));
  write_file(dir / "ARK1.V9", disk_holding("OUTSIDE"));
  auto before = walk_tree(dir.path());
  ProgramResult unpacked = run(unspool_binary(), dir.path(), {"games"});
  EXPECT_EQ(masked_address(unpacked.output),
            kUnspoolStart +
                "\r\nPath/File access error in line 0 of module UNSPOOL  at address ####:####\r\n");
  EXPECT_EQ(unpacked.exit_status, 1);
  std::vector<std::string> added = paths_added(dir.path(), before);
  EXPECT_EQ(added, std::vector<std::string>{kListing});
}

// COMSPEC must be an absolute path: a program of that name planted in the current
// folder (here one that would write a file) never runs.
TEST(WindowsPrograms, ARelativeComspecNeverRunsAPlantedProgram) {
  fs::path planted = fs::path(retrack_binary()).parent_path() / "make_sample_disk.exe";
  ASSERT_TRUE(fs::exists(planted));
  for (const std::string comspec : {"cmd.exe", "cmd", ".\\cmd.exe", "sub\\cmd.exe", "C:cmd.exe"}) {
    SCOPED_TRACE(comspec);
    ScratchDir dir;
    write_file(dir / "SAMPLE.DSK", sample_track_image());
    fs::create_directory(dir / "sub");
    fs::copy_file(planted, dir / "cmd.exe");
    fs::copy_file(planted, dir / "cmd");
    fs::copy_file(planted, dir / "sub/cmd.exe");
    auto before = walk_tree(dir.path());
    ProgramResult converted =
        run(retrack_binary(), dir.path(), {"sample"}, {{"COMSPEC", comspec}});
    EXPECT_EQ(masked_address(converted.output),
              kRetrackStart +
                  "\r\nIllegal function call in module RETRACK  at address ####:####\r\n");
    EXPECT_EQ(converted.exit_status, 1);
    EXPECT_EQ(paths_added(dir.path(), before), std::vector<std::string>{})
        << "the planted program ran";
  }
}

// An interpreter whose path holds a blank is started as one program.
TEST(WindowsPrograms, AnInterpreterInAFolderWithBlanksIsStarted) {
  ScratchDir dir, tools;
  fs::create_directory(tools / "Program Files");
  fs::copy_file(system_interpreter(), tools / "Program Files/cmd.exe");
  write_file(dir / "SAMPLE.DSK", sample_track_image());
  std::string comspec = fs::path(tools / "Program Files/cmd.exe").make_preferred().string();
  ProgramResult converted = run(retrack_binary(), dir.path(), {"sample"}, {{"COMSPEC", comspec}});
  EXPECT_EQ(converted.exit_status, 0) << converted.output;
  EXPECT_EQ(read_file(dir / "SAMPLE.V9"), sample_sectors());
}

// Every device name of Windows as a TI file name gets its "_", and the disk's other files
// are all unpacked.
TEST(WindowsPrograms, EveryDeviceNameAsATiNameGetsItsUnderscore) {
  const std::vector<std::string> devices = {
      "CON",    "PRN",  "AUX",  "NUL",  "CLOCK$", "CONIN$", "CONOUT$", "COM0", "COM5", "COM9",
      "LPT0",   "LPT4", "LPT9", "com7", "lpt8",   "COM\xB9", "COM\xB2", "COM\xB3", "LPT\xB9",
      "LPT\xB2", "LPT\xB3"};
  ScratchDir dir;
  SectorImageBuilder disk(720, 9);
  for (const std::string& name : devices) disk.add_file({.name = name}, std::string(10, 'x'));
  disk.add_file({.name = "LAST"}, std::string(10, 'x'));
  write_file(dir / "DEVICES.V9", disk.build());
  ProgramResult unpacked = run(unspool_binary(), dir.path(), {"devices"});
  EXPECT_EQ(unpacked.exit_status, 0) << unpacked.output;
  std::vector<std::string> expected;
  for (std::string name : devices) {
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    expected.push_back(name + "_");
  }
  expected.push_back("LAST");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted_names(dir / "DEVICES"), expected);
}

// A run gives the named mutex of its working directory back when it ends, in every
// ending: after a run in this process (a normal end, and one ended by a failure report),
// a run of another process in the same directory goes through (one still held would
// make it wait for ever).
TEST(WindowsPrograms, TheListingLockIsReleasedAfterARun) {
  ScratchDir dir;
  write_file(dir / "SAMPLE.DSK", sample_track_image());
  write_file(dir / "BROKEN.DSK", "no track image");
  for (const char* pattern : {"sample", "broken", "nothing"}) {
    SCOPED_TRACE(pattern);
    FaultHost host;
    {
      CurrentDirectory here(dir.path());
      run_batch(retrack_settings(), host, {pattern});
    }
    ProgramResult after = run(retrack_binary(), dir.path(), {"sample"});
    EXPECT_EQ(after.exit_status, kExitNormal) << after.output;
  }
  EXPECT_EQ(read_file(dir / "SAMPLE.V9"), sample_sectors());
}

// A name with accented letters, as cmd.exe lists it, is found and its directory made
// under the same name (the letters a-z only in capitals). Names are the system's ANSI
// code page (1252 here); cmd.exe is asked for its listing in UTF-16, which the tools turn
// back into those bytes: the euro sign is 0x80 in the code page and 0x20AC in UTF-16.
TEST(WindowsPrograms, AccentedNamesAreFoundAndKept) {
  ScratchDir dir;
  const std::string ete = "\xE9t\xE9", strasse = "stra\xDF" "e", uber = "\xFC" "ber",
                    euro = "\x80" "uro";
  for (const std::string& base : {ete, strasse, uber, euro})
    write_file(dir / (base + ".v9"), disk_holding("LOAD"));
  ProgramResult unpacked = run(unspool_binary(), dir.path(), {"*.v9"});
  EXPECT_EQ(unpacked.exit_status, 0) << unpacked.output;
  for (const std::string made : {"\xE9T\xE9", "STRA\xDF" "E", "\xFC" "BER", "\x80" "URO"})
    EXPECT_EQ(sorted_names(dir / made), std::vector<std::string>{"LOAD"}) << made;
  ProgramResult one = run(unspool_binary(), dir.path(), {ete});
  EXPECT_EQ(one.exit_status, 0) << one.output;
  // The progress line names the image as cmd.exe listed it.
  EXPECT_EQ(one.output, kUnspoolStart + "Copying  " + ete + ".V9:LOAD > " + ete + "\\LOAD\r\n");
}

// Windows drops the trailing dots and blanks of a name it is given; the tools make each
// output under the very name they print, so that "A..V9" and "A.V9" unpack into two
// directories ("A." and "A") and "B .V9" into "B ", as the progress lines say.
TEST(WindowsPrograms, TrailingDotsAndBlanksKeepTheirNames) {
  ScratchDir dir;
  // Names the C++ library would take without their trailing dots and blanks: removed by
  // their exact names before the scratch directory goes.
  struct ExactNames {
    std::string root;
    ~ExactNames() {
      for (const char* made : {"A.", "B ", "C.."}) {
        ::DeleteFileW(long_form(root + "/" + made + "/LOAD").c_str());
        ::RemoveDirectoryW(long_form(root + "/" + made).c_str());
      }
      for (const char* image : {"A..V9", "B .V9", "C...V9"})
        ::DeleteFileW(long_form(root + "/" + image).c_str());
    }
  } exact{dir.path()};
  for (const char* image : {"A..V9", "A.V9", "B .V9", "C...V9"})
    write_long(dir / image, disk_holding("LOAD"));
  ProgramResult unpacked = run(unspool_binary(), dir.path(), {"*.v9"},
                               {{"COMSPEC", std::nullopt}});
  EXPECT_EQ(unpacked.exit_status, 0) << unpacked.output;
  EXPECT_EQ(unpacked.output, kUnspoolStart + "Copying  A..V9:LOAD > A.\\LOAD\r\n" +
                                 "Copying  A.V9:LOAD > A\\LOAD\r\n" +
                                 "Copying  B .V9:LOAD > B \\LOAD\r\n" +
                                 "Copying  C...V9:LOAD > C..\\LOAD\r\n");
  std::vector<std::string> names = sorted_names(dir.path());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "A.", "A..V9", "A.V9", "B ", "B .V9", "C..",
                                             "C...V9"}));
  for (const char* made : {"A", "A.", "B ", "C.."})
    EXPECT_EQ(sorted_names(dir / made), std::vector<std::string>{"LOAD"}) << made;
}

}  // namespace
}  // namespace ti::testing

namespace ti::testing {
namespace {

// Two TI names that differ only in the case of a letter beyond a-z are one file to
// NTFS: the second gets its own name and the line, and neither overwrites the other.
TEST(WindowsPrograms, NamesOneFileToTheFileSystemGetTheirOwnNames) {
  ScratchDir dir;
  SectorImageBuilder disk;
  disk.add_file({.name = "CAF\xC9"}, std::string(100, 'U'));
  disk.add_file({.name = "caf\xE9"}, std::string(200, 'L'));
  write_file(dir / "CASE.V9", disk.build());

  ProgramResult result = run(unspool_binary(), dir.path(), {"case"});

  EXPECT_EQ(result.exit_status, 4) << result.output << result.errors;
  // (The line names the file's own host name, which the first one took.)
  EXPECT_EQ(result.errors, "unspool: CASE.V9:caf\xE9: written as CASE\\CAF\xE9~1, since "
                           "CASE.V9:CAF\xC9 took CASE\\CAF\xE9\n");
  EXPECT_EQ(read_file(dir / "CASE/CAF\xC9").size(), 128u + 256);
  EXPECT_EQ(read_file(dir / "CASE/CAF\xE9~1").size(), 128u + 256);
  EXPECT_EQ(read_file(dir / "CASE/CAF\xC9").substr(128, 1), "U");
}

// Nothing matched through cmd.exe: the tools' own line alone, none of cmd.exe's words.
TEST(WindowsPrograms, NothingMatchedIsSaidByTheToolsAlone) {
  ScratchDir dir;
  ProgramResult unspooled = run(unspool_binary(), dir.path(), {"none"});
  EXPECT_EQ(unspooled.exit_status, 3);
  EXPECT_EQ(unspooled.errors, "unspool: NONE.V9: nothing matched in the current directory\n");
  ProgramResult retracked = run(retrack_binary(), dir.path(), {"\x80uro"});
  EXPECT_EQ(retracked.exit_status, 3);
  // The euro sign of code page 1252 is a character, not a byte to escape.
  EXPECT_EQ(retracked.errors, "retrack: \x80URO.DSK: nothing matched in the current directory\n");
}

// A sector image being written is a hidden file; once in place it is hidden no longer,
// whether it replaced an older one (whose attributes it keeps) or is new.
TEST(WindowsPrograms, AReplacedOutputIsNotLeftHidden) {
  ScratchDir dir;
  write_file(dir / "OLD.DSK", sample_track_image());
  write_file(dir / "NEW.DSK", sample_track_image());
  write_file(dir / "OLD.V9", "an older sector image");
  std::wstring old_name = std::filesystem::path(dir / "OLD.V9").wstring();
  ASSERT_TRUE(::SetFileAttributesW(old_name.c_str(), FILE_ATTRIBUTE_ARCHIVE));

  ProgramResult result = run(retrack_binary(), dir.path(), {"*.dsk"});

  EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
  for (const char* name : {"OLD.V9", "NEW.V9"}) {
    std::wstring wide = std::filesystem::path(dir / name).wstring();
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << name;
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << name;
    EXPECT_EQ(read_file(dir / name), sample_sectors()) << name;
  }
  EXPECT_EQ(sorted_names(dir.path()),
            (std::vector<std::string>{"NEW.DSK", "NEW.V9", "OLD.DSK", "OLD.V9"}));
}

}  // namespace
}  // namespace ti::testing

namespace ti::testing {
namespace {

// -o through cmd.exe: the listing file goes into the output directory (quoted, its name
// holding a blank), the outputs too, and the working directory stays empty.
TEST(WindowsPrograms, WritesIntoTheOutputDirectory) {
  ScratchDir dir;
  for (const char* sub : {"IN", "WORK", "OUT DIR"})
    ASSERT_TRUE(std::filesystem::create_directory(dir / sub)) << sub;
  write_file(dir / "IN/GAMES.DSK", sample_track_image());

  ProgramResult converted =
      run(retrack_binary(), dir / "WORK", {"-o", "..\\OUT DIR", "..\\IN\\games"});
  EXPECT_EQ(converted.exit_status, 0) << converted.output << converted.errors;
  EXPECT_EQ(converted.errors, "");
  ProgramResult unpacked =
      run(unspool_binary(), dir / "WORK", {"--output=..\\OUT DIR", "..\\IN\\games"});
  EXPECT_EQ(unpacked.exit_status, 0) << unpacked.output << unpacked.errors;
  EXPECT_EQ(unpacked.errors,
            "unspool: ..\\IN\\GAMES.V9: nothing matched; ..\\IN\\GAMES.DSK used instead\n");

  EXPECT_EQ(read_file(dir / "OUT DIR/GAMES.V9"), sample_sectors());
  EXPECT_EQ(sorted_names(dir / "OUT DIR/GAMES"), (std::vector<std::string>{"LOAD", "README"}));
  EXPECT_EQ(sorted_names(dir / "WORK"), std::vector<std::string>{});
  EXPECT_FALSE(exists(dir / (std::string("OUT DIR/") + kListing)));
}

}  // namespace
}  // namespace ti::testing
