// SPDX-License-Identifier: MIT
// A channel that takes over the buffers of one closed before it sees only its own file:
// the read buffer is not cleared between files, so the bytes of the longer file read
// before stay in it, and no read, scan or copy may reach them.
#include "files/channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "host/native_host.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

using testing::ScratchDir;
using testing::write_file;

struct Row {
  const char* name;
  // What the call gives on the second channel, over the file "ab".
  std::function<std::string(Channel&)> call;
  std::string expected;
};

std::string bytes_to_end(Channel& c) {
  std::string out;
  for (int b; (b = c.read_byte()) >= 0;) out.push_back(static_cast<char>(b));
  return out;
}

const Row kRows[] = {
    {"ReadByteStopsAtTheEnd", bytes_to_end, "ab"},
    {"PeekAtTheEnd",
     [](Channel& c) {
       c.read_byte();
       c.read_byte();
       return std::to_string(c.peek_byte());
     },
     "-1"},
    {"ReadIntoGivesOnlyTheFile",
     [](Channel& c) {
       char out[16] = {};
       c.read_byte();  // buffered: the rest comes from the buffer
       std::size_t got = c.read_into(out, sizeof out);
       return std::string(out, got);
     },
     "b"},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class ChannelBuffersHandedOn : public ::testing::TestWithParam<Row> {};

TEST_P(ChannelBuffersHandedOn, SeeOnlyTheirOwnFile) {
  ScratchDir dir;
  write_file(dir / "long", std::string(1000, 'X') + "Y");
  write_file(dir / "short", "ab");
  Host& host = native_host();

  Host::Handle first = host.open(dir / "long", HostOpen::read_only);
  ASSERT_GE(first, 0);
  Channel before(host, first, HostFileInfo{});
  EXPECT_EQ(bytes_to_end(before), std::string(1000, 'X') + "Y");  // all through the buffer
  before.close();
  ChannelBuffers buffers = before.take_buffers();

  Host::Handle second = host.open(dir / "short", HostOpen::read_only);
  ASSERT_GE(second, 0);
  Channel after(host, second, HostFileInfo{}, std::move(buffers));
  EXPECT_EQ(GetParam().call(after), GetParam().expected);
  after.close();
}

INSTANTIATE_TEST_SUITE_P(Calls, ChannelBuffersHandedOn, ::testing::ValuesIn(kRows),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ti
