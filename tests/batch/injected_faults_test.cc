// SPDX-License-Identifier: MIT
// Host failures injected into whole runs of both tools (the real front end, file layer
// and per-image procedures over a host that fails one chosen call): each ends with the
// report of its error number, or is passed over where UNSPOOL tolerates a refused access,
// and what was written before it is on disk while the listing file stays behind.
#include <gtest/gtest.h>


#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/listing_command.h"
#include "retrack/retrack_settings.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"
#include "unspool/unspool_settings.h"

namespace ti::testing {
namespace {

const std::string kListing(kListingFile);

enum class Tool { unspool, retrack };

// The image of UNSPOOL's runs: LOAD and GAME1 lie in the first sectors, FAR's data lies
// beyond the first 64 KiB, past any block the file layer would read ahead. The large one
// has zeros after the disk, to a length above the 1 MiB that unspool reads whole.
std::string sector_image(bool large) {
  SectorImageBuilder disk;
  disk.add_file({.name = "LOAD", .level3_records = 0x0102}, pattern_data(600, 1), 1);
  disk.add_file({.name = "GAME1"}, pattern_data(1500, 2), 3);
  constexpr unsigned kFarSector = 300;
  unsigned descriptor = disk.next_free_sector();
  disk.descriptor(descriptor, {.name = "FAR", .chain = {{kFarSector, 1}}})
      .index_entry(static_cast<std::uint16_t>(descriptor))
      .sector_data(kFarSector, pattern_data(512, 3));
  std::string image = disk.build();
  if (large) image.resize(1024 * 1024 + 256, '\0');
  return image;
}

// RETRACK's disk: single-sided, 360 sectors, whose 92160-byte sector image is written in
// a block of 64 KiB during the conversion and the rest at the close.
std::string retrack_sectors() {
  SectorImageBuilder sectors(360, 9);
  sectors.add_file({.name = "DATA"}, pattern_data(40000, 4), 2);
  return sectors.build();
}

std::string track_image() {
  return track_image_from_sectors(retrack_sectors(), {Density::fm, CheckBytes::crc, {}});
}

// The files of a run, path -> content, below the scratch directory.
using Tree = std::map<std::string, std::string>;

Tree files_below(const std::string& root) {
  Tree tree;
  for (const std::string& path : walk_tree(root))
    if (path.back() != '/') tree[path] = read_file(root + "/" + path);
  return tree;
}

// Runs one tool on GAMES in a fresh scratch directory through host.
struct ToolRun {
  int status = -1;
  std::string output;
  std::string errors;
  Tree tree;
  bool listing_left = false;
};

ToolRun run_tool(Tool tool, FaultHost& host, bool directory_exists, bool large_image) {
  ScratchDir scratch;
  CurrentDirectory cd(scratch.path());
  if (tool == Tool::unspool) {
    write_file(scratch / "GAMES.V9", sector_image(large_image));
    if (directory_exists) std::filesystem::create_directory(scratch / "GAMES");
  } else {
    write_file(scratch / "GAMES.DSK", track_image());
  }
  ToolSettings settings = tool == Tool::unspool ? unspool_settings() : retrack_settings();
  ToolRun run;
  run.status = run_batch(settings, host, {"GAMES"});
  run.output = host.output;
  run.errors = host.errors;
  run.listing_left = exists(scratch / kListing);
  run.tree = files_below(scratch.path());
  run.tree.erase(kListing);
  return run;
}

// A file's data as UNSPOOL copies it: the image's sectors, so zero-padded to whole ones.
std::string in_sectors(std::string data) {
  data.resize((data.size() + 255) / 256 * 256, '\0');
  return data;
}

// The 128-byte file header: the name blank-padded to 10 bytes, bytes 10-13 (all 0 here),
// sectors allocated high byte first, end-of-file offset and record length (0 here), the
// level-3 record count high byte first, and 108 zeros.
std::string header(const std::string& name, char sectors_allocated, std::string record_count) {
  std::string fields = name + std::string(10 - name.size(), ' ') + std::string(4, '\0') + '\0' +
                       sectors_allocated + std::string(2, '\0') + record_count;
  return fields + std::string(108, '\0');
}

// Every file of a complete run, worked out from the images the tests build: UNSPOOL's
// three extracted files (LOAD with its record count 0x0102, stored 02 01 in the image),
// RETRACK's sector image.
Tree complete_files(Tool tool, bool large_image) {
  Tree unspool = {
      {"GAMES.V9", sector_image(large_image)},
      {"GAMES/LOAD",
       header("LOAD", 3, std::string("\x01\x02", 2)) + in_sectors(pattern_data(600, 1))},
      {"GAMES/GAME1",
       header("GAME1", 6, std::string(2, '\0')) + in_sectors(pattern_data(1500, 2))},
      {"GAMES/FAR", header("FAR", 0, std::string(2, '\0')) + pattern_data(512, 3)},
  };
  Tree retrack = {
      {"GAMES.DSK", track_image()},
      {"GAMES.V9", retrack_sectors()},
  };
  return tool == Tool::unspool ? unspool : retrack;
}

struct FaultCase {
  std::string name{};
  Tool tool = Tool::unspool;
  FaultPoint point = FaultPoint::none;
  int error = 0;
  int skip = 0;
  std::string path_contains{};
  bool directory_exists = false;  // UNSPOOL's output directory is there before the run
  // The report line (without its leading line end); empty: the run ends normally.
  std::string report{};
  // Output files that must be complete; every other file that the run left must be a
  // beginning of its complete content.
  std::vector<std::string> complete{};
  // A file cut short by the failure, and how much of it reached the disk.
  std::string partial{};
  std::size_t partial_size = 0;
  // Output files the run must not leave (an output that replaces its name only whole).
  std::vector<std::string> absent{};
  bool listing_stays = true;
  // A line the error stream must hold, and one it must not.
  std::string error_line{};
  std::string no_error_line{};
  // UNSPOOL's image made longer than 1 MiB: read a record at a time and copied run by
  // run, rather than read whole and each file written in one call.
  bool large_image = false;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << c.name; }

// The listing is made by the tools' own directory listing, not by an interpreter.
class WithoutComspec : public ::testing::Test {
 private:
  testing::ComspecRemoved comspec_removed_;
};

class InjectedFault : public WithoutComspec, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(InjectedFault, EndsWithItsReportAndKeepsWhatWasWritten) {
  const FaultCase& c = GetParam();
  const Tree complete = complete_files(c.tool, c.large_image);

  FaultHost host;
  host.fault = Fault{.point = c.point, .error = c.error, .skip = c.skip, .times = 1,
                     .path_contains = c.path_contains};
  ToolRun run = run_tool(c.tool, host, c.directory_exists, c.large_image);

  if (c.report.empty()) {
    EXPECT_EQ(run.status, kExitNormal) << run.output;
    EXPECT_EQ(run.output.find(" at address "), std::string::npos) << run.output;
    EXPECT_EQ(run.tree, complete);
  } else {
    EXPECT_EQ(run.status, kExitFailure);
    std::string line = "\r\n" + c.report + "\r\n";
    ASSERT_GE(run.output.size(), line.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - line.size()), line) << run.output;
    EXPECT_EQ(run.output.find(" at address "), run.output.rfind(" at address "))
        << "one report only:\n" << run.output;
  }
  EXPECT_EQ(run.listing_left, c.listing_stays) << "the listing file stays after a failure";
  if (!c.partial.empty()) {
    ASSERT_TRUE(run.tree.count(c.partial)) << c.partial << " is missing";
    EXPECT_EQ(run.tree.at(c.partial).size(), c.partial_size) << c.partial;
  }
  for (const std::string& path : c.complete) {
    ASSERT_TRUE(complete.count(path)) << path;
    ASSERT_TRUE(run.tree.count(path)) << path << " is missing";
    EXPECT_EQ(run.tree.at(path), complete.at(path)) << path << " is not complete";
  }
  for (const std::string& path : c.absent) EXPECT_FALSE(run.tree.count(path)) << path;
  if (!c.error_line.empty()) {
    EXPECT_NE(run.errors.find(c.error_line + "\n"), std::string::npos) << run.errors;
  }
  if (!c.no_error_line.empty()) {
    EXPECT_EQ(run.errors.find(c.no_error_line), std::string::npos) << run.errors;
  }
  for (const auto& [path, content] : run.tree) {
    auto it = complete.find(path);
    ASSERT_NE(it, complete.end()) << "unexpected file " << path;
    EXPECT_EQ(it->second.substr(0, content.size()), content)
        << path << " holds bytes that a complete run does not write";
  }
}

// Without a fault each tool ends normally, deletes its listing and writes the complete
// files.
class CompleteRun : public WithoutComspec {};

TEST_F(CompleteRun, WithoutAFaultEveryFileIsComplete) {
  for (Tool tool : {Tool::unspool, Tool::retrack}) {
    for (bool large : {false, true}) {
      FaultHost host;
      ToolRun run = run_tool(tool, host, /*directory_exists=*/false, large);
      EXPECT_EQ(run.status, kExitNormal) << run.output;
      EXPECT_FALSE(run.listing_left);
      EXPECT_EQ(run.tree, complete_files(tool, large));
    }
  }
}

const std::string kImage = "GAMES.V9";
const std::string kLoad = "GAMES/LOAD", kGame = "GAMES/GAME1", kFar = "GAMES/FAR";
const std::string kTrackImage = "GAMES.DSK", kSectorImage = "GAMES.V9";

// Calls in order, for the skip counts: the tools' own listing writes, closes and removes
// the listing file first (one write, one close, one remove); then the listing is read
// once. UNSPOOL reads an image of at most 1 MiB whole (read 2), and writes each output
// file with one call, header and data (writes 2 LOAD, 3 GAME1, 4 FAR). A larger image's
// volume mark, index and each file's descriptor are read each on its own, and each output
// file's header is written as the first run of its data is copied from the image, one
// copy a run (a copy counts as a read and as a write):
//   reads:  1 listing, 2 mark, 3 index, 4 LOAD, 5 its run, 6 GAME1, 7-9 its three runs,
//           10 FAR, 11 its run;
//   writes: 1 listing, 2 LOAD's header, 3 its run, 4 GAME1's header, 5-7 its runs,
//           8 FAR's header, 9 its run.
// RETRACK reads its image in blocks of 64 KiB and writes its sector image as below.
const FaultCase kCases[] = {
    // An image read whole: the disk full at the second file, the third file refused, the
    // image unreadable. A file written in one call that fails has nothing of it written.
    {.name = "unspool_whole_image_disk_full", .point = FaultPoint::write, .error = ENOSPC,
     .skip = 2, .report = "Disk full in line 100 of module UNSPOOL  at address 0002:0014",
     .complete = {kImage, kLoad}, .partial = kGame, .partial_size = 0},
    {.name = "unspool_whole_image_write_refused", .point = FaultPoint::write, .error = EACCES,
     .skip = 3,
     .report = "Path/File access error in line 100 of module UNSPOOL  at address 0002:0014",
     .complete = {kImage, kLoad, kGame}, .partial = kFar, .partial_size = 0},
    {.name = "unspool_whole_image_read_io_error", .point = FaultPoint::read, .error = EIO,
     .skip = 1, .report = "Device I/O error in line 0 of module UNSPOOL  at address 0002:0002",
     .complete = {kImage}},
    // Disk full: at the second file's header, inside its data, or only at the close.
    {.name = "unspool_write_disk_full", .point = FaultPoint::write, .error = ENOSPC, .skip = 3,
     .report = "Disk full in line 100 of module UNSPOOL  at address 0002:0014",
     .complete = {kImage, kLoad}, .partial = kGame, .partial_size = 0,
     .large_image = true},
    // GAME1's header and first run (two sectors) reached the disk.
    {.name = "unspool_write_disk_full_in_a_run", .point = FaultPoint::write, .error = ENOSPC,
     .skip = 5, .report = "Disk full in line 100 of module UNSPOOL  at address 0002:0014",
     .complete = {kImage, kLoad}, .partial = kGame, .partial_size = 128 + 512,
     .large_image = true},
    {.name = "unspool_close_disk_full", .point = FaultPoint::close, .error = ENOSPC, .skip = 2,
     .report = "Disk full in line 100 of module UNSPOOL  at address 0002:0012",
     .complete = {kImage, kLoad, kGame},
     .large_image = true},
    // RETRACK writes the tracks as they are converted (this disk's in one gathered write),
    // under a temporary name that takes the sector image's name only when the
    // conversion is whole: a failure leaves none.
    {.name = "retrack_write_disk_full_first_block", .tool = Tool::retrack,
     .point = FaultPoint::write, .error = ENOSPC, .skip = 1,
     .report = "Disk full in module RETRACK  at address 0003:0005",
     .complete = {kTrackImage}, .absent = {kSectorImage}},
    // Closes: the listing as written, the track image, then the sector image.
    {.name = "retrack_close_disk_full", .tool = Tool::retrack, .point = FaultPoint::close,
     .error = ENOSPC, .skip = 2, .report = "Disk full in module RETRACK  at address 0003:0006",
     .complete = {kTrackImage}, .absent = {kSectorImage}},
    {.name = "retrack_rename_refused", .tool = Tool::retrack, .point = FaultPoint::rename,
     .error = EACCES, .report = "Path/File access error in module RETRACK  at address 0003:0006",
     .complete = {kTrackImage}, .absent = {kSectorImage}},

    // The listing cannot be written whole: the run ends at the listing step with the
    // host's error, before any image is opened.
    {.name = "unspool_listing_disk_full", .point = FaultPoint::write, .error = ENOSPC,
     .report = "Disk full in line 0 of module UNSPOOL  at address 0001:0005",
     .complete = {kImage},
     .large_image = true},
    {.name = "retrack_listing_disk_full", .tool = Tool::retrack, .point = FaultPoint::write,
     .error = ENOSPC, .report = "Disk full in module RETRACK  at address 0001:0005",
     .complete = {kTrackImage}},
    // (A directory that refuses the file, EACCES, has the listing held in memory.)
    {.name = "unspool_listing_not_created", .point = FaultPoint::open_output, .error = ENOSPC,
     .path_contains = kListing,
     .report = "Disk full in line 0 of module UNSPOOL  at address 0001:0005",
     .complete = {kImage}, .listing_stays = false},
    // The directory could not be read for want of memory or handles: that is a failure
    // of the listing, not a pattern that matched nothing. (It is the first directory
    // read: the old listing file's name, which has no letters, is looked up as it is.)
    {.name = "unspool_listing_out_of_memory", .point = FaultPoint::list_directory,
     .error = ENOMEM,
     .report = "Out of memory in line 0 of module UNSPOOL  at address 0001:0005",
     .complete = {kImage}, .listing_stays = false},
    {.name = "retrack_listing_too_many_files", .tool = Tool::retrack,
     .point = FaultPoint::list_directory, .error = EMFILE,
     .report = "Too many files in module RETRACK  at address 0001:0005",
     .complete = {kTrackImage}, .listing_stays = false},
    {.name = "retrack_listing_close_fails", .tool = Tool::retrack, .point = FaultPoint::close,
     .error = EIO, .report = "Device I/O error in module RETRACK  at address 0001:0005",
     .complete = {kTrackImage}},

    // Device failures.
    {.name = "unspool_write_io_error", .point = FaultPoint::write, .error = EIO, .skip = 3,
     .report = "Device I/O error in line 100 of module UNSPOOL  at address 0002:0014",
     .complete = {kImage, kLoad},
     .large_image = true},
    // FAR's header was written before its data could be read; it is on disk.
    {.name = "unspool_read_io_error_in_a_run", .point = FaultPoint::read, .error = EIO,
     .skip = 10,
     .report = "Device I/O error in line 100 of module UNSPOOL  at address 0002:0014",
     .complete = {kImage, kLoad, kGame}, .partial = kFar, .partial_size = 128,
     .large_image = true},
    {.name = "unspool_read_io_error_before_the_directory", .point = FaultPoint::read,
     .error = EIO, .skip = 1,
     .report = "Device I/O error in line 0 of module UNSPOOL  at address 0002:0002",
     .complete = {kImage},
     .large_image = true},
    {.name = "retrack_read_io_error", .tool = Tool::retrack, .point = FaultPoint::read,
     .error = EIO, .skip = 1, .report = "Device I/O error in module RETRACK  at address 0003:0003",
     .complete = {kTrackImage}},
    {.name = "retrack_write_io_error", .tool = Tool::retrack, .point = FaultPoint::write,
     .error = EIO, .skip = 1, .report = "Device I/O error in module RETRACK  at address 0003:0005",
     .complete = {kTrackImage}},

    // Access refused. A refused read or write is reported, never passed over: passing it
    // over would leave a hole or stale bytes in the file.
    {.name = "unspool_write_refused", .point = FaultPoint::write, .error = EACCES, .skip = 3,
     .report = "Path/File access error in line 100 of module UNSPOOL  at address 0002:0014",
     .complete = {kImage, kLoad}, .partial = kGame, .partial_size = 0,
     .large_image = true},
    {.name = "unspool_write_not_permitted", .point = FaultPoint::write, .error = EPERM,
     .skip = 7,
     .report = "Path/File access error in line 100 of module UNSPOOL  at address 0002:0014",
     .complete = {kImage, kLoad, kGame}, .partial = kFar, .partial_size = 0,
     .large_image = true},
    {.name = "unspool_read_refused_in_a_run", .point = FaultPoint::read, .error = EACCES,
     .skip = 10,
     .report = "Path/File access error in line 100 of module UNSPOOL  at address 0002:0014",
     .complete = {kImage, kLoad, kGame}, .partial = kFar, .partial_size = 128,
     .large_image = true},
    {.name = "unspool_image_open_refused", .point = FaultPoint::open, .error = EACCES,
     .path_contains = "GAMES.V9",
     .report = "Path/File access error in line 0 of module UNSPOOL  at address 0002:0001",
     .complete = {kImage}},
    {.name = "retrack_write_refused", .tool = Tool::retrack, .point = FaultPoint::write,
     .error = EACCES, .skip = 1,
     .report = "Path/File access error in module RETRACK  at address 0003:0005",
     .complete = {kTrackImage}},
    {.name = "retrack_listing_delete_refused", .tool = Tool::retrack,
     .point = FaultPoint::remove, .error = EACCES, .skip = 1, .path_contains = kListing,
     .report = "Path/File access error in module RETRACK  at address 0001:000A",
     .complete = {kTrackImage, kSectorImage}},

    // The three refusals UNSPOOL passes over: an output directory that exists is used as
    // it is; an output file that may not be written leaves channel 2 closed, and the
    // header's write then ends the run; a listing file that may not be deleted stays.
    {.name = "unspool_directory_exists", .directory_exists = true, .listing_stays = false},
    // A directory that could not be made is named with the host's cause before the open
    // of its first file fails; one that is there after all needs no line.
    {.name = "unspool_directory_refused_but_there", .point = FaultPoint::make_directory,
     .error = EACCES, .path_contains = "GAMES", .directory_exists = true,
     .listing_stays = false, .no_error_line = "GAMES: "},
    {.name = "unspool_directory_refused_and_missing", .point = FaultPoint::make_directory,
     .error = EACCES, .path_contains = "GAMES",
     .report = "Path not found in line 100 of module UNSPOOL  at address 0002:000E",
     .complete = {kImage}, .error_line = "unspool: GAMES: Permission denied"},
    {.name = "unspool_output_refused", .point = FaultPoint::open_output, .error = EACCES,
     .path_contains = "GAME1",
     .report = "Bad file name or number in line 100 of module UNSPOOL  at address 0002:000F",
     .complete = {kImage, kLoad}},
    {.name = "unspool_listing_delete_refused", .point = FaultPoint::remove, .error = EACCES,
     .skip = 1, .path_contains = kListing, .listing_stays = true},

    // No file handle free.
    {.name = "unspool_too_many_files", .point = FaultPoint::open_output, .error = EMFILE,
     .path_contains = "GAME1",
     .report = "Too many files in line 100 of module UNSPOOL  at address 0002:000E",
     .complete = {kImage, kLoad}},
    {.name = "retrack_too_many_files", .tool = Tool::retrack, .point = FaultPoint::open_output,
     .error = EMFILE, .path_contains = "GAMES.V9",
     .report = "Too many files in module RETRACK  at address 0003:0003",
     .complete = {kTrackImage}},

    // A read-only file system.
    {.name = "unspool_read_only_file_system", .point = FaultPoint::open_output, .error = EROFS,
     .path_contains = "FAR",
     .report = "Permission denied in line 100 of module UNSPOOL  at address 0002:000E",
     .complete = {kImage, kLoad, kGame}},
    {.name = "retrack_read_only_file_system", .tool = Tool::retrack,
     .point = FaultPoint::open_output, .error = EROFS, .path_contains = "GAMES.V9",
     .report = "Permission denied in module RETRACK  at address 0003:0003",
     .complete = {kTrackImage}},
};

INSTANTIATE_TEST_SUITE_P(AllTools, InjectedFault, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace ti::testing
