// SPDX-License-Identifier: MIT
// Copying a run of bytes from one channel to another (UNSPOOL's data sectors go so from
// the image to the output file): the bytes the copy gives are those a read and a write
// would give, a host that moves only part of a copy at once is asked again for the
// rest, bytes read ahead already are not read again, and a failure keeps what reached
// the file.
#include "files/channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "base/run_time_error.h"
#include "tests/fixtures/forwarding_host.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti {
namespace {

using testing::ScratchDir;

// The real host, counting what the channels read themselves and how often they ask for
// a copy, with each copy cut to at most limit bytes (0: as asked) and the copy number
// fail_at (1-based, 0: none) failing with ENOSPC.
class CopyWatchingHost : public testing::ForwardingHost {
 public:
  std::size_t limit = 0;
  int fail_at = 0;
  int copies = 0;
  std::size_t bytes_read = 0;

  long read_at(Handle h, std::uint64_t offset, char* buffer, std::size_t n) override {
    long got = ForwardingHost::read_at(h, offset, buffer, n);
    if (got > 0) bytes_read += static_cast<std::size_t>(got);
    return got;
  }
  long copy_range(Handle from, std::uint64_t from_offset, Handle to, std::uint64_t to_offset,
                  std::size_t n) override {
    if (++copies == fail_at) return -ENOSPC;
    if (limit > 0 && n > limit) n = limit;
    return ForwardingHost::copy_range(from, from_offset, to, to_offset, n);
  }
};

// A source file larger than a channel's read buffer, of bytes that differ from their
// neighbours, so that a byte out of place shows.
std::string source_bytes() {
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

struct CopyCase {
  const char* name;
  std::size_t read_first;  // bytes read from the start before the copy (0: none)
  std::uint64_t from;      // where the copy starts
  std::size_t count;       // bytes asked for
  std::size_t limit;       // the most the host moves in one copy (0: as asked)
  std::string header;      // written to the output before the copy
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

const CopyCase kCases[] = {
    {"RunInsideTheFile", 0, 1024, 200000, 0, ""},
    {"RunInsideTheFileInShortCopies", 0, 1024, 200000, 4096, ""},
    {"RunAfterAHeader", 0, 512, 3840, 0, "HEADER"},
    {"RunAfterAHeaderInShortCopies", 0, 512, 3840, 100, "HEADER"},
    // The file ends inside the run: what there is is copied.
    {"RunCutShortByTheEnd", 0, 290000, 20000, 0, "H"},
    {"RunCutShortByTheEndInShortCopies", 0, 290000, 20000, 3000, "H"},
    {"RunAtTheEnd", 0, 300000, 256, 0, "H"},
    {"RunBeyondTheEnd", 0, 400000, 256, 0, "H"},
    // The first read filled the read buffer: the copy takes what it holds from there.
    {"RunPartlyReadAheadAlready", 10, 10, 100000, 0, "HEADER"},
    {"RunPartlyReadAheadAlreadyInShortCopies", 10, 10, 100000, 7000, "HEADER"},
    {"RunWhollyReadAheadAlready", 10, 100, 1000, 0, ""},
};

class ChannelCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ChannelCopy, GivesTheBytesOfTheRunAndMovesBothPositions) {
  const CopyCase& c = GetParam();
  const std::string source = source_bytes();
  ScratchDir dir;
  testing::write_file(dir / "image", source);
  CopyWatchingHost host;
  host.limit = c.limit;
  Host::Handle in = host.open(dir / "image", HostOpen::read_only);
  Host::Handle out = host.open(dir / "output", HostOpen::create_truncate);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(c.from, source.size()));
  const std::string run = source.substr(start, c.count);
  {
    Channel image(host, in, HostFileInfo{});
    Channel output(host, out, HostFileInfo{});
    if (c.read_first > 0) {
      std::string first(c.read_first, '\0');
      ASSERT_EQ(image.read_into(first.data(), first.size()), first.size());
      EXPECT_EQ(first, source.substr(0, c.read_first));
    }
    output.write(c.header);
    image.seek(c.from);
    EXPECT_EQ(image.copy_to(output, c.count), run.size());
    // Both channels stand behind the run: the next byte read and written follow it.
    char next = 0;
    EXPECT_EQ(image.read_into(&next, 1), start + run.size() < source.size() ? 1u : 0u);
    if (start + run.size() < source.size()) {
      EXPECT_EQ(next, source[start + run.size()]);
    }
    output.write("!");
    output.close();
    image.close();
  }
  EXPECT_EQ(testing::read_file(dir / "output"), c.header + run + "!");
  // Only the first read's block and the one byte after the run passed through the
  // program: the run itself went from file to file, the bytes read ahead only once.
  const std::size_t read_ahead = c.read_first > 0 ? std::size_t{64 * 1024} : 0;
  EXPECT_LE(host.bytes_read, read_ahead + 1);
  if (c.read_first > 0 && start + run.size() <= read_ahead) {
    EXPECT_EQ(host.copies, 0) << "bytes read ahead already are written from the buffer";
  }
  if (c.limit > 0 && run.size() > read_ahead + c.limit) {
    EXPECT_GT(host.copies, 1) << "a copy cut short is asked again for the rest";
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ChannelCopy, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Records read each at its own place (a sector image's index and descriptors, between
// the copies of the runs) take from the host only their own bytes, also where one
// record follows the last; a file read in order is read ahead in blocks.
TEST(ChannelReads, RecordsAtTheirOwnPlaceAreReadAloneAFileInOrderAhead) {
  const std::string source = source_bytes();
  ScratchDir dir;
  testing::write_file(dir / "image", source);
  CopyWatchingHost host;
  Host::Handle in = host.open(dir / "image", HostOpen::read_only);
  ASSERT_GE(in, 0);
  Channel image(host, in, HostFileInfo{});
  std::string record(256, '\0');
  for (std::uint64_t at : {13u, 256u, 512u, 9000u, 768u}) {
    image.seek(at);
    ASSERT_EQ(image.read_into(record.data(), at == 13 ? 3 : 256), at == 13 ? 3u : 256u);
    EXPECT_EQ(record.substr(0, at == 13 ? 3 : 256), source.substr(at, at == 13 ? 3 : 256));
  }
  EXPECT_EQ(host.bytes_read, 3u + 4 * 256);
  // From the third record in a row on, the file is taken as read in order.
  host.bytes_read = 0;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(image.read_into(record.data(), 256), 256u);
  EXPECT_EQ(host.bytes_read, 256u + 64 * 1024);
  image.close();
}

// The host refuses the second part of a copy: the run ends with the mapped error, and
// the header and the first part stay in the file.
TEST(ChannelCopyFailure, ReportsTheHostsErrorAndKeepsWhatWasCopied) {
  const std::string source = source_bytes();
  ScratchDir dir;
  testing::write_file(dir / "image", source);
  CopyWatchingHost host;
  host.limit = 1000;
  host.fail_at = 2;
  Host::Handle in = host.open(dir / "image", HostOpen::read_only);
  Host::Handle out = host.open(dir / "output", HostOpen::create_truncate);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  {
    Channel image(host, in, HostFileInfo{});
    Channel output(host, out, HostFileInfo{});
    output.write("HEADER");
    image.seek(5000);
    try {
      image.copy_to(output, 5000);
      ADD_FAILURE() << "the copy did not fail";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), err::disk_full);
    }
    output.close();
    image.close();
  }
  EXPECT_EQ(testing::read_file(dir / "output"), "HEADER" + source.substr(5000, 1000));
}

}  // namespace
}  // namespace ti
