// SPDX-License-Identifier: MIT
// The Windows host under the file layer, in this process: real drives kept in names, the
// read-only attribute, the reserved device names, paths beyond MAX_PATH, and files that
// another program holds.
#include "tests/fixtures/windows_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/files.h"
#include "host/native_host.h"
#include "base/run_time_error.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/windows/exact_names.h"

namespace ti::testing {
namespace {

namespace fs = std::filesystem;

// The error number an operation raises, or nullopt when it succeeds.
template <typename Operation>
std::optional<int> raised_by(Operation operation) {
  try {
    operation();
  } catch (const RunTimeError& e) {
    return e.number();
  }
  return std::nullopt;
}

// Creates a file under its exact name, even one that Windows takes for a device
// ("NUL.DSK"): the long form of a path passes names through unchanged.
void write_raw(const std::string& path, const std::string& bytes) {
  HANDLE h = ::CreateFileW(long_form(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD done = 0;
  ASSERT_TRUE(::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
  ::CloseHandle(h);
}

// The host's words for a failure are the system's message for the Win32 error behind
// it, as one line: the message of a missing file, without its ".\r\n".
TEST(WindowsHost, TellsTheCauseInTheSystemsWords) {
  ScratchDir scratch;
  Host& host = native_host();
  Host::Handle h = host.open(scratch / "MISSING", HostOpen::read_only);
  ASSERT_LT(h, 0);
  std::string text = host.error_text(-h);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), '.') << text;
}

// The lines of a plain text file written for a Windows user, a DIS/VAR file's records.
TEST(WindowsHost, EndsTextLinesWithCarriageReturnAndLineFeed) {
  EXPECT_STREQ(native_host().text_line_end(), "\r\n");
}

TEST(WindowsHost, KeepsDriveLetters) {
  EXPECT_TRUE(native_host().keeps_drive_letters());
  ScratchDir scratch;
  write_file(scratch / "GAMES.V9", "image bytes");
  CurrentDirectory here(scratch.path());
  std::string drive = fs::current_path().string().substr(0, 2);  // "C:"
  ASSERT_EQ(drive[1], ':');
  Files files(native_host());

  // The current directory of the drive, and a full path on it.
  files.open(kImageChannel, drive + "games.v9", OpenMode::image);
  EXPECT_EQ(files.read(kImageChannel, 100), "image bytes");
  files.close(kImageChannel);
  files.open(kImageChannel, scratch.path() + "\\GAMES.V9", OpenMode::image);
  files.close(kImageChannel);

  // Another drive is another drive: its name is not the same file here.
  std::string other = drive[0] == 'Q' ? "R:" : "Q:";
  EXPECT_TRUE(raised_by([&] { files.open(kImageChannel, other + "GAMES.V9", OpenMode::image); }));
  EXPECT_FALSE(files.is_open(kImageChannel));
}

TEST(WindowsHost, FindsNamesWithoutRegardToCase) {
  ScratchDir scratch;
  fs::create_directory(scratch / "Disks");
  write_file(scratch / "Disks/Games.v9", "x");
  CurrentDirectory here(scratch.path());
  Files files(native_host());
  files.open(kImageChannel, "disks\\GAMES.V9", OpenMode::image);
  EXPECT_EQ(files.read(kImageChannel, 10), "x");
}

TEST(WindowsHost, TheReadOnlyAttributeMakesAFileReadOnly) {
  ScratchDir scratch;
  write_file(scratch / "LOCKED", "kept");
  fs::permissions(scratch / "LOCKED", fs::perms::owner_write | fs::perms::group_write |
                                          fs::perms::others_write,
                  fs::perm_options::remove);
  ASSERT_TRUE(::GetFileAttributesA((scratch / "LOCKED").c_str()) & FILE_ATTRIBUTE_READONLY);
  HostFileInfo info;
  ASSERT_EQ(native_host().stat(scratch / "LOCKED", info), 0);
  EXPECT_FALSE(info.owner_writable);

  CurrentDirectory here(scratch.path());
  Files files(native_host());
  EXPECT_EQ(raised_by([&] { files.open(kOutputChannel, "LOCKED", OpenMode::output); }),
            err::path_file_access);
  EXPECT_EQ(raised_by([&] { files.open(kOutputChannel, "LOCKED", OpenMode::update); }),
            err::path_file_access);
  EXPECT_EQ(read_file(scratch / "LOCKED"), "kept");
  // Reading it is fine.
  files.open(kImageChannel, "LOCKED", OpenMode::image);
  EXPECT_EQ(files.read(kImageChannel, 10), "kept");
}

// A name that Windows gives to a device (in any directory, whatever its extension) is
// never opened, created or deleted as a file, even where such a file exists.
TEST(WindowsHost, RefusesReservedDeviceNames) {
  ScratchDir scratch;
  RawFiles raw{{scratch / "NUL.V9", scratch / "CON"}};
  write_raw(scratch / "NUL.V9", "a file of a device's name");
  write_raw(scratch / "CON", "another");
  CurrentDirectory here(scratch.path());
  Files files(native_host());
  for (const char* name : {"CON", "CON.V9", "nul.v9", "COM1", "com1.dsk", "LPT1.TXT", "AUX",
                           "PRN", "SUB\\NUL", "NUL\\GAMES.V9", "CON .V9"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(raised_by([&] { files.open(kImageChannel, name, OpenMode::image); }),
              err::path_file_access);
    EXPECT_EQ(raised_by([&] { files.open(kOutputChannel, name, OpenMode::output); }),
              err::path_file_access);
    EXPECT_TRUE(raised_by([&] { files.make_directory(name); }));
    EXPECT_TRUE(raised_by([&] { files.delete_file(name); }));
  }
  EXPECT_EQ(sorted_names(scratch.path()), (std::vector<std::string>{"CON", "NUL.V9"}));
}

// Beyond the 260 characters of MAX_PATH: directories, files written and read back.
TEST(WindowsHost, TakesPathsLongerThanMaxPath) {
  ScratchDir scratch;
  CurrentDirectory here(scratch.path());
  Files files(native_host());
  std::string path;
  for (char c : std::string("ABC")) {
    path += std::string(100, c);
    files.make_directory(path);
    path += "\\";
  }
  std::string name = path + "GAMES.V9";
  ASSERT_GT((scratch.path() + "/" + name).size(), 300u);
  files.open(kOutputChannel, name, OpenMode::output);
  files.write(kOutputChannel, "far down");
  files.close(kOutputChannel);
  files.open(kImageChannel, name, OpenMode::image);
  EXPECT_EQ(files.read(kImageChannel, 100), "far down");
  files.close(kImageChannel);
  files.delete_file(name);
  EXPECT_EQ(raised_by([&] { files.open(kImageChannel, name, OpenMode::image); }),
            err::file_not_found);
}

// A file another program holds without sharing: "Permission denied", as DOS says it.
TEST(WindowsHost, AFileHeldByAnotherProgramIsPermissionDenied) {
  ScratchDir scratch;
  write_file(scratch / "HELD.V9", "x");
  HANDLE held = ::CreateFileA((scratch / "HELD.V9").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  CurrentDirectory here(scratch.path());
  Files files(native_host());
  EXPECT_EQ(raised_by([&] { files.open(kImageChannel, "HELD.V9", OpenMode::image); }),
            err::permission_denied);
  EXPECT_EQ(raised_by([&] { files.open(kOutputChannel, "HELD.V9", OpenMode::output); }),
            err::permission_denied);
  ::CloseHandle(held);
  EXPECT_EQ(read_file(scratch / "HELD.V9"), "x");
}

TEST(WindowsHost, ADirectoryIsNotAFile) {
  ScratchDir scratch;
  fs::create_directory(scratch / "GAMES.V9");
  CurrentDirectory here(scratch.path());
  Files files(native_host());
  EXPECT_EQ(raised_by([&] { files.open(kImageChannel, "GAMES.V9", OpenMode::image); }),
            err::path_file_access);
  EXPECT_EQ(raised_by([&] { files.open(kOutputChannel, "GAMES.V9", OpenMode::output); }),
            err::path_file_access);
  EXPECT_EQ(raised_by([&] { files.make_directory("GAMES.V9"); }), err::path_file_access);
  EXPECT_EQ(raised_by([&] { files.make_directory("NOWHERE\\GAMES"); }), err::path_not_found);
}

}  // namespace
}  // namespace ti::testing
