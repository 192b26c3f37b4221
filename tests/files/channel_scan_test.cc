// SPDX-License-Identifier: MIT
// The scan for marks in a file: the first byte that is any of the marks, wherever it lies
// (inside the first stretch searched, beyond it, past the read buffer), and the end of
// the file when there is none.
#include "files/channel.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/native_host.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

using testing::ScratchDir;
using testing::write_file;

struct Mark {
  std::size_t at;
  char value;
};

struct ScanCase {
  const char* what;
  std::size_t size;           // file of this many 0x4E bytes ...
  std::vector<Mark> placed;   // ... with these bytes placed
  std::string marks;          // looked for
  std::vector<Mark> expected; // the marks found one scan after another, then the end
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.what; }

class Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scan, FindsEachNearestMarkThenTheEnd) {
  const ScanCase& c = GetParam();
  std::string bytes(c.size, '\x4E');
  for (const Mark& m : c.placed) bytes[m.at] = m.value;
  ScratchDir dir;
  write_file(dir / "track", bytes);

  Host& host = native_host();
  Host::Handle handle = host.open(dir / "track", HostOpen::read_only);
  ASSERT_GE(handle, 0);
  Channel channel(host, handle, HostFileInfo{});
  for (const Mark& m : c.expected) {
    EXPECT_EQ(channel.read_until_any(c.marks), static_cast<unsigned char>(m.value));
    // The byte after the mark is read next.
    EXPECT_EQ(channel.peek_byte(), m.at + 1 < c.size ? static_cast<unsigned char>(bytes[m.at + 1]) : -1)
        << "after the mark at " << m.at;
  }
  EXPECT_EQ(channel.read_until_any(c.marks), -1);
}

const std::string kData = "\xFB\xF8";
const std::string kAny = "\xFE\xFB\xF8";

INSTANTIATE_TEST_SUITE_P(
    Places, Scan,
    ::testing::Values(
        ScanCase{"one_mark_first_byte", 10, {{0, '\xFE'}}, "\xFE", {{0, '\xFE'}}},
        ScanCase{"two_marks_nearest_wins", 600, {{300, '\xFB'}, {40, '\xF8'}}, kData,
                 {{40, '\xF8'}, {300, '\xFB'}}},
        ScanCase{"two_marks_first_and_last_byte", 300, {{0, '\xFB'}, {299, '\xF8'}}, kData,
                 {{0, '\xFB'}, {299, '\xF8'}}},
        ScanCase{"mark_beyond_the_first_stretch", 1000, {{255, '\xF8'}, {256, '\xFB'}, {777, '\xFB'}},
                 kData, {{255, '\xF8'}, {256, '\xFB'}, {777, '\xFB'}}},
        ScanCase{"mark_past_the_read_buffer", 200000, {{65535, '\xFB'}, {65536, '\xF8'}, {150001, '\xFB'}},
                 kData, {{65535, '\xFB'}, {65536, '\xF8'}, {150001, '\xFB'}}},
        ScanCase{"three_marks", 5000, {{4000, '\xFE'}, {3000, '\xF8'}, {2000, '\xFB'}}, kAny,
                 {{2000, '\xFB'}, {3000, '\xF8'}, {4000, '\xFE'}}},
        ScanCase{"other_marks_ignored", 700, {{10, '\xFE'}, {500, '\xFB'}}, kData, {{500, '\xFB'}}},
        ScanCase{"four_marks", 400, {{390, 'A'}, {100, 'B'}}, "ABCD", {{100, 'B'}, {390, 'A'}}},
        ScanCase{"no_mark_at_all", 70000, {}, kAny, {}},
        ScanCase{"empty_file", 0, {}, kData, {}}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

}  // namespace
}  // namespace ti
