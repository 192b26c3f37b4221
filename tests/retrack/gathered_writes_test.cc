// SPDX-License-Identifier: MIT
// RETRACK writes a sector image of at most 1 MiB with one call, assembled in memory; a
// larger one goes out as its track buffer fills, the tracks it holds together in one
// gathered write, the first side's in ascending and the second side's in descending
// order. Either way the sector image is the one the track image was made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "retrack/retrack_settings.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti::testing {
namespace {

// The fault host without a fault, counting the gathered writes and what they carried.
class GatherCountingHost : public FaultHost {
 public:
  long write_gather_at(Handle h, std::uint64_t offset, const HostSlice* slices,
                       std::size_t count) override {
    ++gathers;
    return FaultHost::write_gather_at(h, offset, slices, count);
  }
  int gathers = 0;
};

struct GatherCase {
  const char* name;
  unsigned total, per_track, tracks_per_side, sides;
  Density density;
  int fewest_writes, most_writes;  // 1 a track before: 40 a side
};

void PrintTo(const GatherCase& c, std::ostream* os) { *os << c.name; }

// The runs of these tests make their listing with the tools' own directory listing.
class GatheredWrites : public ::testing::TestWithParam<GatherCase> {
 private:
  testing::ComspecRemoved comspec_removed_;
};

TEST_P(GatheredWrites, SeveralTracksToAWriteInTheirPlaces) {
  const GatherCase& c = GetParam();
  SectorImageBuilder disk(static_cast<std::uint16_t>(c.total), static_cast<std::uint8_t>(c.per_track));
  disk.tracks_per_side(static_cast<std::uint8_t>(c.tracks_per_side))
      .sides(static_cast<std::uint8_t>(c.sides));
  disk.add_file({.name = "DATA"}, pattern_data((std::min(c.total, 4000u) - 40) * 256, 3), 5);
  const std::string sectors = disk.build();
  ScratchDir scratch;
  write_file(scratch / "DISK.DSK", track_image_from_sectors(sectors, {c.density, CheckBytes::crc, {}}));
  GatherCountingHost host;
  int status = 0;
  {
    CurrentDirectory cd(scratch.path());
    status = run_batch(retrack_settings(), host, {"DISK"});
  }
  EXPECT_EQ(status, 0) << host.output << host.errors;
  EXPECT_EQ(read_file(scratch / "DISK.V9"), sectors);
  EXPECT_GE(host.gathers, c.fewest_writes);
  EXPECT_LE(host.gathers, c.most_writes);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, GatheredWrites,
    ::testing::Values(GatherCase{"fm_single_sided", 360, 9, 40, 1, Density::fm, 1, 1},
                      GatherCase{"mfm_double_sided", 1440, 18, 40, 2, Density::mfm, 1, 1},
                      // 1 MiB exactly: still one write.
                      GatherCase{"mfm_one_mebibyte", 4096, 16, 128, 2, Density::mfm, 1, 1},
                      // 1.14 MiB: track by track, 260 tracks of 6872 bytes in a few
                      // dozen writes.
                      GatherCase{"mfm_beyond_one_mebibyte", 4680, 18, 130, 2, Density::mfm, 2, 40}),
    [](const auto& row) { return std::string(row.param.name); });

// The fault host without a fault, counting the reads of the track image (the file whose
// name ends in .DSK) and what they gave.
class ReadCountingHost : public FaultHost {
 public:
  Handle open(const std::string& path, HostOpen how, HostFileInfo* opened = nullptr) override {
    Handle h = FaultHost::open(path, how, opened);
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".DSK") == 0) image_ = h;
    return h;
  }
  long read_at(Handle h, std::uint64_t offset, char* buffer, std::size_t n) override {
    long got = FaultHost::read_at(h, offset, buffer, n);
    if (h != image_) return got;
    ++reads;
    if (got > 0) bytes += static_cast<std::uint64_t>(got);
    return got;
  }
  int reads = 0;
  std::uint64_t bytes = 0;

 private:
  Handle image_ = -1;
};

struct ReadCase {
  const char* name;
  unsigned total, per_track, tracks_per_side, sides;
  Density density;
  int most_reads;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ImageReads : public ::testing::TestWithParam<ReadCase> {
 private:
  testing::ComspecRemoved comspec_removed_;
};

// A PC99 image of at most 1 MiB is read in two calls, its first bytes (which tell its
// kind) and then all the rest behind them; a larger one a track buffer at a time. Each
// byte of the image is read once, but the first bytes, which a larger one reads again.
TEST_P(ImageReads, TakeEachByteOnceAndASmallImageInTwoCalls) {
  const ReadCase& c = GetParam();
  SectorImageBuilder disk(static_cast<std::uint16_t>(c.total), static_cast<std::uint8_t>(c.per_track));
  disk.tracks_per_side(static_cast<std::uint8_t>(c.tracks_per_side))
      .sides(static_cast<std::uint8_t>(c.sides));
  disk.add_file({.name = "DATA"}, pattern_data((std::min(c.total, 4000u) - 40) * 256, 3), 5);
  const std::string sectors = disk.build();
  const std::string image = track_image_from_sectors(sectors, {c.density, CheckBytes::crc, {}});
  ScratchDir scratch;
  write_file(scratch / "DISK.DSK", image);
  ReadCountingHost host;
  int status = 0;
  {
    CurrentDirectory cd(scratch.path());
    status = run_batch(retrack_settings(), host, {"DISK"});
  }
  ASSERT_EQ(status, 0) << host.output << host.errors;
  EXPECT_EQ(read_file(scratch / "DISK.V9"), sectors);
  EXPECT_LE(host.reads, c.most_reads);
  const std::uint64_t first_bytes_again = image.size() > (1u << 20) ? 16 : 0;
  EXPECT_EQ(host.bytes, image.size() + first_bytes_again);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, ImageReads,
    ::testing::Values(ReadCase{"fm_single_sided", 360, 9, 40, 1, Density::fm, 2},
                      ReadCase{"mfm_double_sided", 1440, 18, 40, 2, Density::mfm, 2},
                      // 1.79 MB: a track buffer at a time.
                      ReadCase{"mfm_beyond_one_mebibyte", 4680, 18, 130, 2, Density::mfm, 40}),
    [](const auto& row) { return std::string(row.param.name); });

// The fault host without a fault, noting which blocks of the sector image were written
// when each line of the error stream came.
class WriteOrderHost : public FaultHost {
 public:
  explicit WriteOrderHost(std::uint64_t block_length) : block_length_(block_length) {}
  long write_gather_at(Handle h, std::uint64_t offset, const HostSlice* slices,
                       std::size_t count) override {
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) bytes += slices[i].size;
    for (std::uint64_t b = offset / block_length_; b < (offset + bytes) / block_length_; ++b)
      written.insert(b);
    return FaultHost::write_gather_at(h, offset, slices, count);
  }
  void write_error(const char* data, std::size_t n) override {
    lines.push_back({std::string(data, n), written});
    FaultHost::write_error(data, n);
  }
  struct Line {
    std::string text;
    std::set<std::uint64_t> written_before;
  };
  std::set<std::uint64_t> written;
  std::vector<Line> lines;

 private:
  std::uint64_t block_length_;
};

class DamageAfterTheTracksBefore : public ::testing::Test {
 private:
  testing::ComspecRemoved comspec_removed_;
};

// Written track by track (a disk of more than 1 MiB), a damaged track is said once every
// track before it is written, as when each track goes out on its own (a run that then
// fails has said nothing of tracks it never got to): tracks 3 and 7 of a disk whose
// tracks share the track buffer.
TEST_F(DamageAfterTheTracksBefore, IsSaidOnceTheyAreWritten) {
  SectorImageBuilder disk(4680, 18);
  disk.tracks_per_side(130).sides(2).add_file({.name = "DATA"}, pattern_data(300 * 256, 4), 3);
  const std::string sectors = disk.build();
  ScratchDir scratch;
  write_file(scratch / "DISK.DSK",
             track_image_from_sectors(sectors, {Density::mfm, CheckBytes::crc, {}},
                                      [](RecordedSector& s, unsigned track) {
                                        if ((track == 3 || track == 7) && s.sector == 3)
                                          s.data_check = std::array<std::uint8_t, 2>{1, 2};
                                      }));
  WriteOrderHost host(18 * 256);
  int status = 0;
  {
    CurrentDirectory cd(scratch.path());
    status = run_batch(retrack_settings(), host, {"DISK"});
  }
  EXPECT_EQ(status, 4) << host.output << host.errors;
  ASSERT_EQ(host.lines.size(), 2u) << host.errors;
  for (std::size_t i = 0; i < host.lines.size(); ++i) {
    const unsigned track = i == 0 ? 3 : 7;
    // The line names what it hurts: the file's data begins in disk sector 4, its three
    // runs of 100 sectors one sector apart (disk sector 57 is its sector 53, 129 its 124).
    const unsigned file_sector = i == 0 ? 53 : 124;
    EXPECT_EQ(host.lines[i].text, "retrack: DISK.DSK: sector 3 on track " + std::to_string(track) +
                                      ": bad check bytes in its data field, kept as read (sector " +
                                      std::to_string(file_sector) + " of DATA)\n");
    for (std::uint64_t b = 0; b < track; ++b)
      EXPECT_EQ(host.lines[i].written_before.count(b), 1u)
          << "track " << b << " not written before the line of track " << track;
  }
  EXPECT_EQ(read_file(scratch / "DISK.V9"), sectors);
}

}  // namespace
}  // namespace ti::testing
