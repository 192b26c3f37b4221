// SPDX-License-Identifier: MIT
// Bytes written without a copy (UNSPOOL's runs of data sectors, straight from the image
// read whole): they wait where they are and go to the host at the next flush, with the
// bytes written before them, in one gathered write; the file holds what plain writes of
// the same bytes would give.
#include "files/channel.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/forwarding_host.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

using testing::ScratchDir;

// The real host, counting the calls that write.
class WriteCountingHost : public testing::ForwardingHost {
 public:
  int writes = 0;
  int gathers = 0;
  long write_at(Handle h, std::uint64_t offset, const char* data, std::size_t n) override {
    ++writes;
    return ForwardingHost::write_at(h, offset, data, n);
  }
  long write_gather_at(Handle h, std::uint64_t offset, const HostSlice* slices,
                       std::size_t count) override {
    ++gathers;
    return ForwardingHost::write_gather_at(h, offset, slices, count);
  }
};

// One step of writing: bytes copied (write) or borrowed (write_borrowed).
struct Piece {
  bool borrowed;
  std::string bytes;
};

struct BorrowCase {
  const char* name;
  std::vector<Piece> pieces;
  int calls;  // host calls that wrote, all told
};

void PrintTo(const BorrowCase& c, std::ostream* os) { *os << c.name; }

std::string run(char fill, std::size_t n) { return std::string(n, fill); }

std::vector<Piece> many_runs(std::size_t count) {
  std::vector<Piece> pieces{{false, "HEADER"}};
  for (std::size_t i = 0; i < count; ++i)
    pieces.push_back({true, run(static_cast<char>('a' + i % 26), 256)});
  return pieces;
}

const BorrowCase kCases[] = {
    {"HeaderAndRunsInOneWrite", {{false, "HEADER"}, {true, run('a', 512)}, {true, run('b', 256)}}, 1},
    {"RunsAlone", {{true, run('a', 512)}, {true, run('b', 1024)}}, 1},
    {"AnEmptyRunAddsNothing", {{false, "H"}, {true, ""}, {true, run('c', 256)}}, 1},
    // Copied bytes after borrowed ones: what waits goes first, in order.
    {"AWriteAfterRuns", {{false, "H"}, {true, run('a', 256)}, {false, "TAIL"}}, 2},
    // More pieces than one gathered write is given: the first go out on their own.
    {"ManyRuns", many_runs(300), 2},
};

class BorrowedWrites : public ::testing::TestWithParam<BorrowCase> {};

TEST_P(BorrowedWrites, WaitForTheFlushAndGoInOneGatheredWrite) {
  const BorrowCase& c = GetParam();
  ScratchDir dir;
  WriteCountingHost host;
  Host::Handle out = host.open(dir / "output", HostOpen::create_truncate);
  ASSERT_GE(out, 0);
  std::string expected;
  {
    Channel output(host, out, HostFileInfo{});
    for (const Piece& piece : c.pieces) {
      if (piece.borrowed)
        output.write_borrowed(piece.bytes);
      else
        output.write(piece.bytes);
      expected += piece.bytes;
    }
    if (c.pieces.back().borrowed) {
      EXPECT_EQ(host.writes + host.gathers, c.calls - 1) << "borrowed bytes wait for the flush";
    }
    output.close();
  }
  EXPECT_EQ(testing::read_file(dir / "output"), expected);
  EXPECT_EQ(host.writes + host.gathers, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Pieces, BorrowedWrites, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// An open that did not describe its file (one just created exclusively) asks the handle
// when the identity is needed, and finds the file's own.
TEST(ChannelIdentity, NotGivenAtTheOpenIsAskedOfTheHandle) {
  ScratchDir dir;
  testing::ForwardingHost host;
  Host::Handle directory = host.open_directory(dir.path());
  ASSERT_GE(directory, 0);
  Host::Handle out = host.open_in(directory, "NEW", HostOpen::create_exclusive, nullptr);
  ASSERT_GE(out, 0);
  HostFileInfo named;
  ASSERT_EQ(host.stat_in(directory, "NEW", named), 0);
  {
    Channel output(host, out, std::nullopt);
    EXPECT_EQ(output.identity().inode, named.inode);
    EXPECT_EQ(output.identity().device, named.device);
    output.close();
  }
  host.close(directory);
}

}  // namespace
}  // namespace ti
