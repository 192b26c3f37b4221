// SPDX-License-Identifier: MIT
// A channel that is read and written in place (the second-side pass works so): what is
// read after a write is what the file holds now, also where the bytes before the write
// still stand in the read buffer.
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

// One operation on the channel: a seek, a write, or a read that must give these bytes.
struct Op {
  enum Kind { seek, write, read } kind;
  std::uint64_t offset = 0;  // seek
  std::string bytes{};       // write: written; read: expected
};

Op seek_to(std::uint64_t offset) { return {Op::seek, offset}; }
Op write_bytes(std::string bytes) { return {Op::write, 0, std::move(bytes)}; }
Op read_back(std::string bytes) { return {Op::read, 0, std::move(bytes)}; }

struct UpdateCase {
  const char* name;
  std::vector<Op> ops;
  std::string file;  // the file afterwards
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

// The file before each case: "0123456789abcdefghij".
const std::string kBefore = "0123456789abcdefghij";

const UpdateCase kCases[] = {
    // The first read fills the buffer with the whole file; the write lands inside it.
    {"ReadRightAfterAWriteContinuesBehindIt",
     {read_back("01"), seek_to(5), write_bytes("XYZ"), read_back("89a")},
     "01234XYZ89abcdefghij"},
    {"ReadBackWhatWasWrittenInsideTheBuffer",
     {read_back("0123"), seek_to(5), write_bytes("XYZ"), seek_to(5), read_back("XYZ8")},
     "01234XYZ89abcdefghij"},
    {"ReadAcrossTheWrittenBytes",
     {read_back("0"), seek_to(10), write_bytes("QR"), seek_to(8), read_back("89QRcd")},
     "0123456789QRcdefghij"},
    // Two writes to one block, read back before either is written out.
    {"TwoWritesThenReadBoth",
     {read_back("0"), seek_to(2), write_bytes("A"), seek_to(15), write_bytes("B"), seek_to(1),
      read_back("1A3456789abcdeBg")},
     "01A3456789abcdeBghij"},
    // A write past the end of the file, read back from before it.
    {"WriteBeyondTheEnd",
     {read_back("0"), seek_to(20), write_bytes("END"), seek_to(18), read_back("ijEND")},
     "0123456789abcdefghijEND"},
};

class ChannelUpdate : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(ChannelUpdate, ReadsWhatWasWritten) {
  const UpdateCase& c = GetParam();
  ScratchDir dir;
  testing::write_file(dir / "image", kBefore);
  Host& host = native_host();
  Host::Handle handle = host.open(dir / "image", HostOpen::read_write);
  ASSERT_GE(handle, 0);
  {
    Channel channel(host, handle, HostFileInfo{});
    for (const Op& op : c.ops) {
      if (op.kind == Op::seek) {
        channel.seek(op.offset);
      } else if (op.kind == Op::write) {
        channel.write(op.bytes);
      } else {
        std::string got(op.bytes.size(), '\0');
        got.resize(channel.read_into(got.data(), got.size()));
        EXPECT_EQ(got, op.bytes);
      }
    }
    channel.close();
  }
  EXPECT_EQ(testing::read_file(dir / "image"), c.file);
}

INSTANTIATE_TEST_SUITE_P(Sequences, ChannelUpdate, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ti
