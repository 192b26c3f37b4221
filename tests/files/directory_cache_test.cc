// SPDX-License-Identifier: MIT
// Finding names without regard to case on a case-sensitive host, and reading each
// directory only once however many names a batch looks up in it.
#include "files/directory_cache.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "batch/builtin_dir.h"
#include "files/dos_name.h"
#include "host/posix_host.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

using testing::ScratchDir;
using testing::write_file;

// The real host, counting how often each directory is read and each path looked up.
class CountingHost : public PosixHost {
 public:
  int list_directory(const std::string& path, std::vector<std::string>& names) override {
    ++reads[path];
    return PosixHost::list_directory(path, names);
  }
  int stat(const std::string& path, HostFileInfo& info) override {
    ++lookups[path];
    return PosixHost::stat(path, info);
  }
  std::map<std::string, int> reads;
  std::map<std::string, int> lookups;
};

struct LookupCase {
  const char* what;
  std::vector<std::string> entries;
  std::string component;  // in capitals, as the tools look names up
  std::string expected;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.what; }

class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, FindsTheEntryThatDiffersOnlyInCase) {
  const LookupCase& c = GetParam();
  ScratchDir dir;
  for (const std::string& entry : c.entries) write_file(dir / entry, "x");
  PosixHost host;
  DirectoryCache cache(host);
  EXPECT_EQ(cache.find(dir.path(), c.component), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Lookup,
    ::testing::Values(
        LookupCase{"small_letters", {"games.v9"}, "GAMES.V9", "games.v9"},
        LookupCase{"mixed_case", {"Games.V9"}, "GAMES.V9", "Games.V9"},
        LookupCase{"exact_match_wins", {"games.v9", "GAMES.V9"}, "GAMES.V9", "GAMES.V9"},
        LookupCase{"smallest_of_several", {"games.v9", "gAMES.V9", "Games.v9"}, "GAMES.V9",
                   "Games.v9"},
        LookupCase{"no_such_name", {"other.v9"}, "GAMES.V9", "GAMES.V9"},
        LookupCase{"high_bytes_unchanged", {"\xE4rger"}, "\xE4RGER", "\xE4rger"},
        LookupCase{"high_bytes_differ", {"\xC4rger"}, "\xE4RGER", "\xE4RGER"}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST(DirectoryCache, ReadsEachDirectoryOnceForAWholeBatch) {
  // A batch over images in a sub-directory, with an output directory per image: the
  // image directory, its parents and the current directory are looked in again and
  // again, and must not be read again for every image.
  ScratchDir root;
  const std::string work = root / "a/b/c/work";
  const std::string images = root / "a/b/c/images";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(images);
  constexpr int kImages = 40;
  for (int i = 0; i < kImages; ++i) write_file(images + "/disk" + std::to_string(i) + ".v9", "x");
  write_file(root / "a/b/c/Notes", "x");

  CountingHost host;
  DirectoryCache cache(host);
  for (int i = 0; i < kImages; ++i) {
    const std::string name = "DISK" + std::to_string(i);
    ASSERT_EQ(cache.find(images, name + ".V9"), "disk" + std::to_string(i) + ".v9");
    EXPECT_EQ(cache.find(root / "a/b/c", "NOTES"), "Notes");
    EXPECT_EQ(cache.find(root / "a/b", "C"), "c");
    EXPECT_EQ(cache.find(root / "a", "B"), "b");
    EXPECT_EQ(cache.find(root.path(), "A"), "a");
    // The output directory: looked up in the current directory, then made.
    EXPECT_EQ(cache.find(work, name), name);
    std::filesystem::create_directory(work + "/" + name);
    cache.added(work, name);
    EXPECT_EQ(cache.find(work + "/" + name, "LOAD"), "LOAD");
  }
  for (const std::string& dir : {images, root / "a/b/c", root / "a/b", root / "a", root.path(), work})
    EXPECT_EQ(host.reads[dir], 1) << dir;
}

TEST(DirectoryCache, FindsTheDirectoriesOfABatchsArgumentOnce) {
  // Every image of a batch over "sets/dsk-20/*.dsk" lies behind the same directories,
  // found without regard to case once; each image's own name is looked up every time.
  ScratchDir root;
  std::filesystem::create_directories(root / "sets/dsk-20");
  constexpr int kImages = 20;
  for (int i = 0; i < kImages; ++i) write_file(root / ("sets/dsk-20/disk" + std::to_string(i) + ".dsk"), "x");
  CountingHost host;
  DirectoryCache cache(host);
  for (int i = 0; i < kImages; ++i) {
    const std::string disk = "DISK" + std::to_string(i) + ".DSK";
    EXPECT_EQ(cache.host_path(DosName::checked(root.path() + "/SETS/DSK-20/" + disk, false)),
              root / ("sets/dsk-20/disk" + std::to_string(i) + ".dsk"));
    EXPECT_EQ(host.lookups[root / "sets/dsk-20/" + disk], 1) << disk;
  }
  EXPECT_EQ(host.lookups[root / "SETS"], 1);
  EXPECT_EQ(host.lookups[root / "sets/DSK-20"], 1);

  // A directory of the exact letters that the tools make on the way is found from then on.
  std::filesystem::create_directories(root / "SETS/DSK-20");
  cache.added(root.path(), "SETS");
  EXPECT_EQ(cache.host_path(DosName::checked(root.path() + "/SETS/DSK-20/DISK0.DSK", false)),
            root / "SETS/DSK-20/DISK0.DSK");
}

TEST(DirectoryCache, TakesTheListingOfAPatternsDirectoryAsItIsRead) {
  // The built-in listing reads the pattern's directory; the images it lists are then
  // opened without reading that directory (or its parent) again.
  ScratchDir root;
  std::filesystem::create_directories(root / "Sets");
  for (const char* name : {"disk1.dsk", "Disk2.DSK", "other.v9"}) write_file(root / ("Sets/" + std::string(name)), "x");
  CountingHost host;
  DirectoryCache cache(host);
  BuiltinDirResult listed = run_builtin_dir(host, "DIR /B " + root.path() + "/SETS/*.DSK > " + (root / "LIST"), {}, &cache);
  ASSERT_EQ(listed.error, 0);
  EXPECT_EQ(testing::read_file(root / "LIST"), "DISK1.DSK\r\nDISK2.DSK\r\n");
  EXPECT_EQ(cache.host_path(DosName::checked(root.path() + "/SETS/DISK1.DSK", false)), root / "Sets/disk1.dsk");
  EXPECT_EQ(cache.host_path(DosName::checked(root.path() + "/SETS/DISK2.DSK", false)), root / "Sets/Disk2.DSK");
  EXPECT_EQ(host.reads[root.path()], 1);
  EXPECT_EQ(host.reads[root / "Sets/"] + host.reads[root / "Sets"], 1);
  EXPECT_EQ(host.lookups[root / "SETS"], 1);
}

TEST(DirectoryCache, ANameWithoutLettersIsFoundAsItIs) {
  // No other name folds to one without letters: it is never searched for in the
  // directory's listing, and not looked up at all unless the caller asks what is there.
  ScratchDir dir;
  CountingHost host;
  DirectoryCache cache(host);
  EXPECT_EQ(cache.host_path(DosName::checked(dir.path() + "/~~~~~~~~.~~~", false)), dir / "~~~~~~~~.~~~");
  EXPECT_EQ(host.lookups[dir / "~~~~~~~~.~~~"], 0);
  PathLookUp last;
  EXPECT_EQ(cache.host_path(DosName::checked(dir.path() + "/~~~~~~~~.~~~", false), &last), dir / "~~~~~~~~.~~~");
  EXPECT_TRUE(last.made);
  EXPECT_EQ(last.result, -ENOENT);
  EXPECT_EQ(host.lookups[dir / "~~~~~~~~.~~~"], 1);
  EXPECT_EQ(host.reads[dir.path()], 0);
}

TEST(DirectoryCache, KnowsWhatTheToolsCreateAndDelete) {
  ScratchDir dir;
  write_file(dir / "Data", "x");
  write_file(dir / "data", "x");
  CountingHost host;
  DirectoryCache cache(host);
  EXPECT_EQ(cache.find(dir.path(), "DATA"), "Data");

  // A name with small letters that appears later is found from the remembered listing.
  write_file(dir / "late.v9", "x");
  cache.added(dir.path(), "late.v9");
  EXPECT_EQ(cache.find(dir.path(), "LATE.V9"), "late.v9");
  EXPECT_EQ(host.reads[dir.path()], 1);

  // When the entry that was found goes, the other one of the same letters is found.
  std::filesystem::remove(dir / "Data");
  cache.removed(dir.path(), "Data");
  EXPECT_EQ(cache.find(dir.path(), "DATA"), "data");
}

}  // namespace
}  // namespace ti
