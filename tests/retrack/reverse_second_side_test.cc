// SPDX-License-Identifier: MIT
// The second-side pass on finished sector images: which track blocks trade places, and
// that nothing else of the file changes.
#include "retrack/reverse_second_side.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdlib>

#include "batch/batch.h"
#include "batch/console.h"
#include "files/files.h"
#include "host/native_host.h"
#include "base/steps.h"
#include "retrack/retrack_settings.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti {
namespace {

using testing::CurrentDirectory;
using testing::ScratchDir;

constexpr std::size_t kSector = 256;

// Runs the pass on DISK.V9 in a scratch directory, as RETRACK does after converting a
// disk too large to keep its second side in memory: on the file held open on channel 2.
class SecondSidePass {
 public:
  explicit SecondSidePass(const std::string& image) : cwd_(dir_.path()) {
    testing::write_file(dir_ / "DISK.V9", image);
  }
  std::string run(unsigned total, unsigned per_track, DiskSides sides) {
    Host& host = native_host();
    Console console(host);
    Files files(host);
    FailureHandler handler;
    CommandLine command_line;
    RunRecord record;
    Session session{host, console, files, handler, command_line, record, "test"};
    files.open(kOutputChannel, "DISK.V9", OpenMode::update);
    if (std::optional<BlockRun> run = second_side_blocks(total, per_track, sides))
      reverse_second_side(session, *run, std::uint64_t{per_track} * kSector);
    files.close(kOutputChannel);
    return testing::read_file(dir_ / "DISK.V9");
  }

 private:
  ScratchDir dir_;
  CurrentDirectory cwd_;
};

// The same pass on the bytes of an image in memory, as RETRACK puts a smaller disk's
// second side in order before writing it. The part before base stays as it is.
std::string in_memory(const std::string& image, unsigned total, unsigned per_track,
                      DiskSides sides) {
  std::optional<BlockRun> run = second_side_blocks(total, per_track, sides);
  if (!run) return image;
  const std::uint64_t block = std::uint64_t{per_track} * kSector;
  const std::size_t base = std::min<std::size_t>(image.size(), run->first * block);
  Bytes held = image.substr(base);
  MemoryBlockFile memory(held, base);
  swap_blocks(memory, *run, block);
  return image.substr(0, base) + held;
}

// blocks track blocks of per_track sectors, each with data of its own.
std::vector<std::string> distinct_blocks(std::size_t blocks, unsigned per_track) {
  std::vector<std::string> out;
  for (std::size_t b = 0; b < blocks; ++b)
    out.push_back(testing::pattern_data(per_track * kSector, static_cast<unsigned>(b * 101 + 7)));
  return out;
}

// The blocks joined, with the run from first to first + count - 1 end for end.
std::string joined(std::vector<std::string> blocks, std::size_t first = 0, std::size_t count = 0) {
  std::reverse(blocks.begin() + static_cast<std::ptrdiff_t>(first),
               blocks.begin() + static_cast<std::ptrdiff_t>(first + count));
  std::string out;
  for (const std::string& b : blocks) out += b;
  return out;
}

// Which original block stands at each place of an image, for readable failures.
std::string block_order(const std::string& image, const std::vector<std::string>& blocks) {
  std::string out;
  const std::size_t size = blocks.empty() ? 1 : blocks.front().size();
  for (std::size_t at = 0; at < image.size(); at += size) {
    auto found = std::find(blocks.begin(), blocks.end(), image.substr(at, size));
    out += found == blocks.end() ? "?" : std::to_string(found - blocks.begin());
    out += ' ';
  }
  return out;
}

struct PassCase {
  const char* name;
  unsigned total, per_track;
  DiskSides sides;
  std::size_t blocks;       // in the file
  std::size_t first, count;  // the run that comes out reversed
};

void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class ReverseSecondSideTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(ReverseSecondSideTest, ReversesTheSecondSideOnly) {
  const PassCase& c = GetParam();
  std::vector<std::string> blocks = distinct_blocks(c.blocks, c.per_track);
  SecondSidePass pass(joined(blocks));

  std::string result = pass.run(c.total, c.per_track, c.sides);
  std::string held = in_memory(joined(blocks), c.total, c.per_track, c.sides);

  std::string expected = joined(blocks, c.first, c.count);
  EXPECT_TRUE(result == expected) << "blocks " << block_order(result, blocks) << "\nwanted "
                                  << block_order(expected, blocks);
  EXPECT_TRUE(held == expected) << "in memory: blocks " << block_order(held, blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, ReverseSecondSideTest,
    ::testing::Values(
        // Without geometry bytes the disk is taken for 40 tracks a side.
        PassCase{"NoGeometry720At9", 720, 9, {0, 0}, 80, 40, 40},
        PassCase{"DisagreeingGeometry720At9", 720, 9, {40, 1}, 80, 40, 40},
        PassCase{"DoubleSided720At9", 720, 9, {40, 2}, 80, 40, 40},
        // 40 blocks: no second side to reverse, with geometry or without.
        PassCase{"SingleSided720At18", 720, 18, {40, 1}, 40, 0, 0},
        PassCase{"NoGeometry720At18", 720, 18, {0, 0}, 40, 0, 0},
        PassCase{"DoubleSided1440At18", 1440, 18, {40, 2}, 80, 40, 40},
        // 80 tracks a side: the second side is blocks 80 to 159.
        PassCase{"EightyTracks1440At9", 1440, 9, {80, 2}, 160, 80, 80},
        PassCase{"EightyTracksNoGeometry", 1440, 9, {0, 0}, 160, 40, 40},
        // A single-sided disk with more than 40 tracks keeps its order.
        PassCase{"SingleSidedEightyTracks", 720, 9, {80, 1}, 80, 0, 0},
        // Blocks after the second side stay where they are.
        PassCase{"BlocksAfterTheSecondSide", 810, 9, {0, 0}, 90, 40, 40},
        // Blocks of the largest size: one pair at a time.
        PassCase{"TwoHundredFiftyFivePerTrack", 20400, 255, {40, 2}, 80, 40, 40},
        // Fewer than 40 whole tracks: nothing to read, nothing written.
        PassCase{"ShortImage", 300, 9, {0, 0}, 33, 0, 0}),
    [](const ::testing::TestParamInfo<PassCase>& param) { return std::string(param.param.name); });

// An image of 60 blocks: the first swap writes block 40 at block 79's place, which
// extends the file; the stretch between the old end and block 79 reads back as zeros and
// is traded into blocks 41 to 59. Block 40 itself stays, as block 79 was not there to
// be read.
TEST(ReverseSecondSideTest, AnImageEndingInsideTheSecondSide) {
  std::vector<std::string> blocks = distinct_blocks(60, 9);
  SecondSidePass pass(joined(blocks));

  std::string result = pass.run(540, 9, {0, 0});
  std::string held = in_memory(joined(blocks), 540, 9, {0, 0});

  const std::string zeros(9 * kSector, '\0');
  std::string expected;
  for (std::size_t b = 0; b <= 40; ++b) expected += blocks[b];
  for (std::size_t b = 41; b <= 59; ++b) expected += zeros;
  for (std::size_t b = 59; b >= 41; --b) expected += blocks[b];
  expected += blocks[40];
  EXPECT_TRUE(result == expected) << "blocks " << block_order(result, blocks);
  EXPECT_TRUE(held == expected) << "in memory: blocks " << block_order(held, blocks);
}

TEST(ReverseSecondSideTest, RunTwiceRestoresTheImage) {
  std::string image = joined(distinct_blocks(80, 9));
  SecondSidePass pass(image);

  std::string once = pass.run(720, 9, {0, 0});
  std::string twice = pass.run(720, 9, {0, 0});

  EXPECT_NE(once, image);
  EXPECT_TRUE(twice == image);
}

// A link to a file elsewhere is planted under the sector image's name after the
// conversion has written every track, when the track image is closed: the finished
// sector image takes the name's place, the link itself replaced, and the file behind it
// stays as it was.
class SwappedForALinkTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(SwappedForALinkTest, ThePassWorksOnTheFileThisRunWrote) {
  const unsigned per_track = GetParam();
  const unsigned total = 2 * 40 * per_track;
  testing::SectorImageBuilder disk(static_cast<std::uint16_t>(total),
                                   static_cast<std::uint8_t>(per_track));
  disk.tracks_per_side(40).sides(2).sector_data(2, testing::pattern_data((total - 2) * kSector, 5));
  const std::string sectors = disk.build();
  ScratchDir dir, elsewhere;
  CurrentDirectory cd(dir.path());
  testing::write_file(dir / "DISK.DSK",
                      testing::track_image_from_sectors(sectors, {testing::Density::mfm,
                                                                  testing::CheckBytes::crc, {}}));
  const std::string outside = testing::pattern_data(sectors.size(), 9);
  testing::write_file(elsewhere / "OUTSIDE", outside);
  std::optional<std::string> comspec;
  if (const char* c = std::getenv("COMSPEC")) comspec = c;
  ::unsetenv("COMSPEC");

  testing::FaultHost host;
  bool armed = false, swapped = false;
  // The listing, then the sector image under its temporary name; the track image is
  // closed once every track is written.
  host.after_create = [&](int created) { armed = created == 2; };
  host.after_close = [&] {
    if (!armed || swapped) return;
    swapped = true;
    ASSERT_EQ(::symlink((elsewhere / "OUTSIDE").c_str(), (dir / "DISK.V9").c_str()), 0);
  };
  int status = run_batch(retrack_settings(), host, {"disk"});
  if (comspec) ::setenv("COMSPEC", comspec->c_str(), 1);

  EXPECT_TRUE(swapped);
  EXPECT_EQ(status, kExitNormal) << host.output;
  EXPECT_TRUE(testing::read_file(elsewhere / "OUTSIDE") == outside);
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "DISK.V9"));
  EXPECT_TRUE(testing::read_file(dir / "DISK.V9") == sectors);
}

// 18 and 128 sectors a track: a track image of fixed-length tracks, and one whose
// tracks are told apart by their ID fields.
INSTANTIATE_TEST_SUITE_P(Disks, SwappedForALinkTest, ::testing::Values(18u, 128u));

}  // namespace
}  // namespace ti
