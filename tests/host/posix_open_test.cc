// SPDX-License-Identifier: MIT
// The POSIX host's opens that write into an existing file: a file that has another name
// too (a hard link to it from elsewhere) is refused with EPERM and left as it was, by
// path and inside a held directory alike, whatever the file layer asked before; a file of
// one name is opened and emptied.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "host/posix_host.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

using testing::ScratchDir;

struct OpenCase {
  const char* name;
  HostOpen how;
  bool in_directory;  // open_in through a directory handle, else open by path
  bool second_name;   // the file has a hard link beside it
  std::string after;  // the file's contents after the open
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

const OpenCase kCases[] = {
    {"TruncateOfTwoNamesByPath", HostOpen::create_truncate, false, true, "keep me"},
    {"TruncateOfTwoNamesInDirectory", HostOpen::create_truncate, true, true, "keep me"},
    {"UpdateOfTwoNamesByPath", HostOpen::create_update, false, true, "keep me"},
    {"UpdateOfTwoNamesInDirectory", HostOpen::create_update, true, true, "keep me"},
    {"TruncateOfOneName", HostOpen::create_truncate, true, false, ""},
    {"UpdateOfOneName", HostOpen::create_update, false, false, ""},
};

class PosixOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(PosixOpen, NeverWritesThroughASecondName) {
  const OpenCase& c = GetParam();
  ScratchDir dir;
  testing::write_file(dir / "OUT", "keep me");
  if (c.second_name) {
    ASSERT_EQ(::link((dir / "OUT").c_str(), (dir / "other").c_str()), 0);
  }
  PosixHost host;
  HostFileInfo opened;
  Host::Handle directory = -1;
  Host::Handle h;
  if (c.in_directory) {
    directory = host.open_directory(dir.path());
    ASSERT_GE(directory, 0);
    h = host.open_in(directory, "OUT", c.how, &opened);
  } else {
    h = host.open(dir / "OUT", c.how, &opened);
  }

  if (c.second_name) {
    EXPECT_EQ(h, -EPERM);
  } else {
    EXPECT_GE(h, 0);
    EXPECT_EQ(opened.link_count, 1u);
  }
  if (h >= 0) host.close(h);
  if (directory >= 0) host.close(directory);
  EXPECT_EQ(testing::read_file(dir / "OUT"), c.after);
  if (c.second_name) {
    EXPECT_EQ(testing::read_file(dir / "other"), "keep me");
  }
}

INSTANTIATE_TEST_SUITE_P(Opens, PosixOpen, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ti
