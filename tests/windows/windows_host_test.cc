// SPDX-License-Identifier: MIT
// The Windows host under the file layer, in this process: real drives kept in names, the
// read-only attribute, the reserved device names, paths beyond MAX_PATH, and files that
// another program holds.
#include "tests/fixtures/windows_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/files.h"
#include "host/native_host.h"
#include "host/windows_host.h"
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

// The host's decision on what it finds, where Wine cannot make every kind of file: a
// reparse point of any tag is a link, as a file and as a directory; the number of names
// and the read-only attribute come through.
TEST(WindowsHostRules, EveryReparsePointIsALink) {
  constexpr std::uint32_t kSymlink = 0xA000000C, kMountPoint = 0xA0000003,
                          kCloud = 0x9000001A, kDedup = 0x80000013;
  struct Row {
    const char* what;
    WindowsFileFacts facts;
    bool link, directory, plain, writable;
    std::uint64_t links;
  };
  const Row rows[] = {
      {"plain file", {FILE_ATTRIBUTE_ARCHIVE, 0, 1, true}, false, false, true, true, 1},
      {"normal file", {FILE_ATTRIBUTE_NORMAL, 0, 1, true}, false, false, true, true, 1},
      {"hard-linked file", {FILE_ATTRIBUTE_ARCHIVE, 0, 2, true}, false, false, true, true, 2},
      {"read-only file", {FILE_ATTRIBUTE_READONLY, 0, 1, true}, false, false, true, false, 1},
      {"directory", {FILE_ATTRIBUTE_DIRECTORY, 0, 1, true}, false, true, false, true, 1},
      {"symbolic link to a file", {FILE_ATTRIBUTE_REPARSE_POINT, kSymlink, 1, true}, true, false,
       false, true, 1},
      {"symbolic link to a directory",
       {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, kSymlink, 1, true}, true, true,
       false, true, 1},
      {"junction", {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, kMountPoint, 1, true},
       true, true, false, true, 1},
      {"cloud placeholder", {FILE_ATTRIBUTE_REPARSE_POINT, kCloud, 1, true}, true, false, false,
       true, 1},
      {"deduplicated file", {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY, kDedup, 1,
       true}, true, false, false, false, 1},
      {"device", {FILE_ATTRIBUTE_NORMAL, 0, 1, false}, false, false, false, true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HostFileInfo info = windows_file_info(row.facts);
    EXPECT_EQ(info.is_link, row.link);
    EXPECT_EQ(info.is_directory, row.directory);
    EXPECT_EQ(info.is_plain_file, row.plain);
    EXPECT_EQ(info.owner_writable, row.writable);
    EXPECT_EQ(info.link_count, row.links);
    EXPECT_TRUE(info.owned_by_user);
  }
}

TEST(WindowsHostRules, DeviceNamesInEveryForm) {
  for (const wchar_t* name :
       {L"CON", L"con", L"Con.txt", L"CON .V9", L"CON.", L"CON..", L"nul", L"PRN.DSK", L"AUX",
        L"CLOCK$", L"CONIN$", L"conout$.x", L"COM0", L"COM1", L"com9.dsk", L"LPT0", L"LPT5",
        L"lpt9.V9", L"COM\u00B9", L"COM\u00B2.x", L"com\u00B3", L"LPT\u00B9", L"LPT\u00B2",
        L"LPT\u00B3 .txt"})
    EXPECT_TRUE(is_device_component(name)) << fs::path(name).string();
  for (const wchar_t* name : {L"CON1", L"COM10", L"LPT", L"CONSOLE", L"XCON", L"CO N",
                              L"COM\u00B4", L"CONIN", L"_CON", L".CON", L"NUL_", L""})
    EXPECT_FALSE(is_device_component(name)) << fs::path(name).string();
}

TEST(WindowsHostRules, OnlyAbsolutePathsStartAProgram) {
  for (const wchar_t* path : {L"C:\\Windows\\system32\\cmd.exe", L"c:/tools/cmd.exe",
                              L"\\\\server\\share\\cmd.exe", L"\\\\?\\C:\\cmd.exe"})
    EXPECT_TRUE(is_absolute_path(path)) << fs::path(path).string();
  for (const wchar_t* path : {L"cmd.exe", L"cmd", L".\\cmd.exe", L"sub\\cmd.exe", L"C:cmd.exe",
                              L"\\cmd.exe", L"\\\\", L""})
    EXPECT_FALSE(is_absolute_path(path)) << fs::path(path).string();
}

// An output opened for update (and one opened for writing) holds nothing of what the
// file held before: the host empties it before the first byte is written.
TEST(WindowsHost, AnOutputOpenedForUpdateIsEmptiedFirst) {
  ScratchDir scratch;
  for (HostOpen how : {HostOpen::create_update, HostOpen::create_truncate}) {
    write_file(scratch / "OLD.V9", "the bytes of an older image");
    Host::Handle h = native_host().open(scratch / "OLD.V9", how);
    ASSERT_GE(h, 0);
    char buffer[64];
    if (how == HostOpen::create_update) {
      EXPECT_EQ(native_host().read_at(h, 0, buffer, sizeof buffer), 0);
    }
    HostFileInfo info;
    ASSERT_EQ(native_host().handle_info(h, info), 0);
    native_host().close(h);
    EXPECT_EQ(read_file(scratch / "OLD.V9"), "");
  }
}

// A file of more than one name is not written through: the host refuses to empty it, and
// the file layer puts a new file in its place, so the other name keeps its bytes.
TEST(WindowsHost, AHardLinkedOutputIsReplacedNotWrittenThrough) {
  ScratchDir scratch;
  write_file(scratch / "KEEP.TXT", "kept");
  fs::create_directory(scratch / "GAMES");
  ASSERT_TRUE(::CreateHardLinkA((scratch / "GAMES/LOAD").c_str(), (scratch / "KEEP.TXT").c_str(),
                                nullptr));
  ASSERT_TRUE(::CreateHardLinkA((scratch / "GAMES.V9").c_str(), (scratch / "KEEP.TXT").c_str(),
                                nullptr));
  EXPECT_EQ(native_host().open(scratch / "GAMES.V9", HostOpen::create_truncate), -EPERM);
  EXPECT_EQ(read_file(scratch / "KEEP.TXT"), "kept");

  CurrentDirectory here(scratch.path());
  Files files(native_host());
  files.open(kOutputChannel, "GAMES.V9", OpenMode::output_update);
  files.write(kOutputChannel, "new image");
  files.close(kOutputChannel);
  // An existing directory is held all the same (and reported as existing).
  EXPECT_EQ(raised_by([&] { files.make_directory("GAMES"); }), err::path_file_access);
  files.open(kOutputChannel, "GAMES\\LOAD", OpenMode::output);
  files.write(kOutputChannel, "new file");
  files.close(kOutputChannel);
  EXPECT_EQ(read_file(scratch / "KEEP.TXT"), "kept");
  EXPECT_EQ(read_file(scratch / "GAMES.V9"), "new image");
  EXPECT_EQ(read_file(scratch / "GAMES/LOAD"), "new file");
}

// While a directory is held, it can be neither renamed nor removed; once released, it can.
TEST(WindowsHost, AHeldDirectoryCannotBeRenamed) {
  ScratchDir scratch;
  fs::create_directory(scratch / "GAMES");
  Host::Handle held = native_host().open_directory(scratch / "GAMES");
  ASSERT_GE(held, 0);
  EXPECT_FALSE(::MoveFileA((scratch / "GAMES").c_str(), (scratch / "MOVED").c_str()));
  EXPECT_FALSE(::RemoveDirectoryA((scratch / "GAMES").c_str()));
  EXPECT_TRUE(is_directory(scratch / "GAMES"));
  native_host().close(held);
  EXPECT_TRUE(::MoveFileA((scratch / "GAMES").c_str(), (scratch / "MOVED").c_str()));
}

}  // namespace
}  // namespace ti::testing
