// SPDX-License-Identifier: MIT
// The in-memory host answers as the real host does: each call of a table is made on both,
// over the same layout, and must give the same result and leave the same files. The fuzz
// targets run the tools over the in-memory host, so a difference here would be a path
// that they explore and the programs never take, or one they never reach.
//
// POSIX only (left out of the Windows build in tests/CMakeLists.txt): the in-memory host
// copies the POSIX host's answers.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/native_host.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/memory_host.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti::testing {
namespace {

// The layout of every row: a file A, a directory D with a file F and an empty
// directory E in it.
void lay_out_real(const ScratchDir& scratch) {
  write_file(scratch / "A", "abc");
  std::filesystem::create_directories(scratch / "D/E");
  write_file(scratch / "D/F", "0123456789");
}

void lay_out_memory(MemoryHost& host) {
  host.put_file("A", "abc");
  host.put_directory("D");
  host.put_directory("D/E");
  host.put_file("D/F", "0123456789");
}

// What a row's calls came to, compared between the two hosts: the results in order, and
// for a file the row names, its bytes afterwards.
struct Outcome {
  std::vector<long> results;
  bool operator==(const Outcome&) const = default;
};

struct Row {
  const char* name;
  std::function<void(Host&, Outcome&)> calls;
};

long open_and_close(Host& host, const std::string& path, HostOpen how) {
  Host::Handle h = host.open(path, how);
  if (h >= 0) host.close(h);
  return h < 0 ? h : 0;
}

long info_of(Host& host, const std::string& path) {
  HostFileInfo info;
  int rc = host.stat(path, info);
  if (rc < 0) return rc;
  return (info.is_directory ? 1 : 0) + (info.is_plain_file ? 2 : 0) + (info.is_link ? 4 : 0);
}

std::string read_all(Host& host, Host::Handle h) {
  std::string bytes(64, '\0');
  long n = host.read_at(h, 0, bytes.data(), bytes.size());
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

const Row kRows[] = {
    {"StatOfEachKind",
     [](Host& h, Outcome& o) {
       for (const char* path : {"A", "D", "D/E", "D/F", "X", "D/F/G", "X/Y", ".", "D/..",
                                "D//F", "./A"})
         o.results.push_back(info_of(h, path));
     }},
    {"OpensRefusedByKind",
     [](Host& h, Outcome& o) {
       o.results.push_back(open_and_close(h, "D", HostOpen::read_only));
       o.results.push_back(open_and_close(h, "D", HostOpen::create_truncate));
       o.results.push_back(open_and_close(h, "X", HostOpen::read_only));
       o.results.push_back(open_and_close(h, "X", HostOpen::read_write));
       o.results.push_back(open_and_close(h, "X", HostOpen::read_not_link));
       o.results.push_back(open_and_close(h, "A", HostOpen::create_exclusive));
       o.results.push_back(open_and_close(h, "X/Y", HostOpen::create_truncate));
       o.results.push_back(open_and_close(h, "A/Y", HostOpen::create_update));
       o.results.push_back(info_of(h, "X"));  // no file made by a refused open
     }},
    {"CreatesEmptiesAndWritesAtOffsets",
     [](Host& h, Outcome& o) {
       Host::Handle out = h.open("A", HostOpen::create_update);
       o.results.push_back(out >= 0);
       o.results.push_back(static_cast<long>(read_all(h, out).size()));  // emptied
       o.results.push_back(h.write_at(out, 4, "xy", 2));                 // a gap of zeros
       std::string back = read_all(h, out);
       o.results.push_back(back == std::string("\0\0\0\0xy", 6));
       char byte = 0;
       o.results.push_back(h.read_at(out, 6, &byte, 1));  // at the end: nothing
       o.results.push_back(h.close(out));
       Host::Handle fresh = h.open("NEW", HostOpen::create_exclusive);
       o.results.push_back(fresh >= 0);
       o.results.push_back(h.write_at(fresh, 0, "n", 1));
       o.results.push_back(h.read_at(fresh, 0, &byte, 1));  // opened for reading too
       o.results.push_back(h.close(fresh));
       o.results.push_back(info_of(h, "NEW"));
     }},
    {"RemovedWhileOpenStaysReadable",
     [](Host& h, Outcome& o) {
       Host::Handle in = h.open("D/F", HostOpen::read_only);
       o.results.push_back(h.remove_file("D/F"));
       o.results.push_back(static_cast<long>(read_all(h, in).size()));
       HostFileInfo info;
       o.results.push_back(h.handle_info(in, info));
       o.results.push_back(info.is_plain_file);
       o.results.push_back(h.close(in));
       o.results.push_back(info_of(h, "D/F"));
     }},
    {"DirectoriesMadeAndRefused",
     [](Host& h, Outcome& o) {
       o.results.push_back(h.make_directory("D"));
       o.results.push_back(h.make_directory("A"));
       o.results.push_back(h.make_directory("X/Y"));
       o.results.push_back(h.make_directory("A/Y"));
       o.results.push_back(h.make_directory("N"));
       o.results.push_back(info_of(h, "N"));
       o.results.push_back(h.remove_file("D"));
       o.results.push_back(h.remove_file("X"));
       o.results.push_back(h.remove_file("A"));
       o.results.push_back(info_of(h, "A"));
     }},
    {"ListingsByPathAndHandle",
     [](Host& h, Outcome& o) {
       std::vector<std::string> names;
       o.results.push_back(h.list_directory("D", names));
       o.results.push_back(names == std::vector<std::string>{"E", "F"} ||
                           names == std::vector<std::string>{"F", "E"});
       o.results.push_back(h.list_directory("A", names));
       o.results.push_back(h.list_directory("X", names));
       o.results.push_back(h.open_directory("A"));
       o.results.push_back(h.open_directory("X"));
       Host::Handle d = h.open_directory("D");
       o.results.push_back(d >= 0);
       o.results.push_back(h.list_in(d, names));
       o.results.push_back(static_cast<long>(names.size()));
       o.results.push_back(h.close(d));
     }},
    {"InsideAHeldDirectory",
     [](Host& h, Outcome& o) {
       Host::Handle d = h.open_directory("D");
       HostFileInfo info, opened;
       o.results.push_back(h.stat_in(d, "F", info));
       o.results.push_back(info.is_plain_file);
       o.results.push_back(h.stat_in(d, "E", info));
       o.results.push_back(info.is_directory);
       o.results.push_back(h.stat_in(d, "NONE", info));
       o.results.push_back(open_and_close(h, "D/F", HostOpen::read_only));
       Host::Handle f = h.open_in(d, "F", HostOpen::create_exclusive, &opened);
       o.results.push_back(f);
       f = h.open_in(d, "E", HostOpen::create_truncate, &opened);
       o.results.push_back(f);
       f = h.open_in(d, "G", HostOpen::create_exclusive, &opened);
       o.results.push_back(f >= 0);
       o.results.push_back(opened.is_plain_file);
       HostFileInfo by_handle;
       h.handle_info(f, by_handle);
       o.results.push_back(by_handle.inode == opened.inode);
       o.results.push_back(h.write_at(f, 0, "g", 1));
       o.results.push_back(h.close(f));
       o.results.push_back(h.close(d));
       o.results.push_back(info_of(h, "D/G"));
     }},
    {"RenamesAndRemovesInAHeldDirectory",
     [](Host& h, Outcome& o) {
       Host::Handle d = h.open_directory("D");
       o.results.push_back(h.rename_in(d, "NONE", "X"));
       o.results.push_back(h.rename_in(d, "F", "E"));  // a file onto a directory
       o.results.push_back(h.rename_in(d, "F", "G"));
       o.results.push_back(info_of(h, "D/F"));
       o.results.push_back(info_of(h, "D/G"));
       o.results.push_back(h.remove_in(d, "E"));
       o.results.push_back(h.remove_in(d, "NONE"));
       o.results.push_back(h.remove_in(d, "G"));
       o.results.push_back(info_of(h, "D/G"));
       o.results.push_back(h.close(d));
     }},
    {"IdentityOfWhatAnOpenOpened",
     [](Host& h, Outcome& o) {
       HostFileInfo opened, by_handle;
       Host::Handle f = h.open("D/F", HostOpen::read_only, &opened);
       h.handle_info(f, by_handle);
       o.results.push_back(static_cast<long>(opened.size));
       o.results.push_back(opened.inode == by_handle.inode && opened.device == by_handle.device);
       o.results.push_back(opened.is_plain_file);
       o.results.push_back(h.close(f));
     }},
    {"CopiesAndGatheredWrites",
     [](Host& h, Outcome& o) {
       Host::Handle in = h.open("D/F", HostOpen::read_only);
       Host::Handle out = h.open("C", HostOpen::create_update);
       o.results.push_back(h.copy_range(in, 2, out, 1, 5));
       o.results.push_back(h.copy_range(in, 10, out, 0, 5));  // at the end: nothing
       o.results.push_back(h.copy_range(in, 8, out, 6, 100));  // fewer than asked
       const HostSlice slices[] = {{"ab", 2}, {"", 0}, {"cde", 3}};
       o.results.push_back(h.write_gather_at(out, 8, slices, 3));
       o.results.push_back(read_all(h, out) == std::string("\0" "23456" "89" "abcde", 13));
       o.results.push_back(h.close(in));
       o.results.push_back(h.close(out));
     }},
};

class MemoryHostAnswers : public ::testing::TestWithParam<Row> {};

TEST_P(MemoryHostAnswers, AsTheRealHostDoes) {
  const Row& row = GetParam();
  Outcome real, memory;
  {
    ScratchDir scratch;
    lay_out_real(scratch);
    CurrentDirectory cd(scratch.path());
    row.calls(native_host(), real);
  }
  MemoryHost host;
  lay_out_memory(host);
  row.calls(host, memory);
  EXPECT_EQ(memory.results, real.results);
  EXPECT_EQ(host.open_handles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Calls, MemoryHostAnswers, ::testing::ValuesIn(kRows),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The size limit: a write that stays within it is made, one that would pass it writes
// nothing and fails as a full disk does, whichever call makes it.
struct LimitRow {
  const char* name;
  std::function<long(MemoryHost&, Host::Handle)> write;
  long result;
  std::size_t size_after;  // of the file, which held 4 bytes
};

const LimitRow kLimitRows[] = {
    {"WriteWithin", [](MemoryHost& h, Host::Handle f) { return h.write_at(f, 4, "abcd", 4); }, 4,
     8},
    {"WriteUpToTheLimit",
     [](MemoryHost& h, Host::Handle f) { return h.write_at(f, 0, "0123456789", 10); }, 10, 10},
    {"WritePastTheLimit",
     [](MemoryHost& h, Host::Handle f) { return h.write_at(f, 8, "abc", 3); }, -ENOSPC, 4},
    {"WriteFarPastTheLimit",
     [](MemoryHost& h, Host::Handle f) { return h.write_at(f, 1ull << 40, "a", 1); }, -ENOSPC, 4},
    {"WriteInPlace", [](MemoryHost& h, Host::Handle f) { return h.write_at(f, 0, "xy", 2); }, 2,
     4},
    {"GatherPastTheLimit",
     [](MemoryHost& h, Host::Handle f) {
       const HostSlice slices[] = {{"abcdef", 6}, {"g", 1}};
       return h.write_gather_at(f, 4, slices, 2);
     },
     -ENOSPC, 10},
    {"CopyPastTheLimit",
     [](MemoryHost& h, Host::Handle f) {
       Host::Handle in = h.open("D/F", HostOpen::read_only);
       long done = h.copy_range(in, 0, f, 4, 10);
       h.close(in);
       return done;
     },
     -ENOSPC, 4},
};

void PrintTo(const LimitRow& row, std::ostream* os) { *os << row.name; }

class MemoryHostLimit : public ::testing::TestWithParam<LimitRow> {};

TEST_P(MemoryHostLimit, RefusesWritesPastIt) {
  const LimitRow& row = GetParam();
  MemoryHost host;
  lay_out_memory(host);
  host.file_size_limit = 10;
  Host::Handle f = host.open("O", HostOpen::create_update);
  ASSERT_GE(f, 0);
  ASSERT_EQ(host.write_at(f, 0, "1234", 4), 4);
  EXPECT_EQ(row.write(host, f), row.result);
  EXPECT_EQ(host.contents("O").size(), row.size_after);
  EXPECT_EQ(host.close(f), 0);
}

INSTANTIATE_TEST_SUITE_P(Writes, MemoryHostLimit, ::testing::ValuesIn(kLimitRows),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A host whose files are cleared answers as a new one: nothing left, every handle gone,
// and the same handle and inode numbers as a new host gives.
TEST(MemoryHostClear, AnswersAsANewHost) {
  MemoryHost used;
  lay_out_memory(used);
  Host::Handle kept = used.open("D/F", HostOpen::read_only);
  Host::Handle dir = used.open_directory("D");
  ASSERT_GE(kept, 0);
  ASSERT_GE(dir, 0);
  used.clear_files();
  EXPECT_EQ(used.open_handles(), 0u);
  EXPECT_TRUE(used.names("").empty());
  EXPECT_EQ(used.close(kept), -EBADF);

  MemoryHost fresh;
  for (MemoryHost* host : {&used, &fresh}) lay_out_memory(*host);
  HostFileInfo used_info, fresh_info;
  Host::Handle a = used.open("D/F", HostOpen::read_only, &used_info);
  Host::Handle b = fresh.open("D/F", HostOpen::read_only, &fresh_info);
  EXPECT_EQ(a, b);
  EXPECT_EQ(used_info.inode, fresh_info.inode);
  HostFileInfo used_root, fresh_root;
  ASSERT_EQ(used.stat(".", used_root), 0);
  ASSERT_EQ(fresh.stat(".", fresh_root), 0);
  EXPECT_EQ(used_root.inode, fresh_root.inode);
  EXPECT_EQ(used.contents("D/F"), "0123456789");
}

}  // namespace
}  // namespace ti::testing
