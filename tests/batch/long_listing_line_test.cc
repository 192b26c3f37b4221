// SPDX-License-Identifier: MIT
// A listing line of any length costs bounded memory: the name read from it holds at most
// the longest byte string the tools keep, and the line after it is read as usual.
#include <gtest/gtest.h>

#include <string>

#include "files/files.h"
#include "batch/listing_reader.h"
#include "host/native_host.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

constexpr std::size_t kLongestName = 32767;

struct LongLine {
  const char* what;
  std::string before, after;  // around a run of one million "A"
};

class LongListingLine : public ::testing::TestWithParam<LongLine> {};

TEST_P(LongListingLine, KeepsTheNameBoundedAndReadsOn) {
  const LongLine& c = GetParam();
  testing::ScratchDir scratch;
  testing::CurrentDirectory cd(scratch.path());
  testing::write_file(scratch / "LIST", c.before + std::string(1'000'000, 'A') + c.after +
                                            "\r\nNEXT.V9\r\n");
  Host& host = native_host();
  Files files(host);
  files.open(kListingChannel, "LIST", OpenMode::input);
  ListingReader reader(files, kListingChannel);

  ASSERT_FALSE(reader.at_end());
  Bytes first = reader.next_name();
  EXPECT_EQ(first.size(), kLongestName);
  EXPECT_EQ(first, std::string(kLongestName, 'A'));
  ASSERT_FALSE(reader.at_end());
  EXPECT_EQ(reader.next_name(), "NEXT.V9");
  EXPECT_TRUE(reader.at_end());
}

INSTANTIATE_TEST_SUITE_P(Lines, LongListingLine,
                         ::testing::Values(LongLine{"plain", "", ".V9"},
                                           LongLine{"quoted", "\"", ".V9\""}),
                         [](const auto& param_info) { return param_info.param.what; });

}  // namespace
}  // namespace ti
