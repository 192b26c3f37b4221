// SPDX-License-Identifier: MIT
// Running out of memory is error 7 "Out of memory": reported at the step where it
// happened, what was written before kept, never an abort.
//
// Two ways in. An allocation failure injected into whole runs of both tools (a host call
// that throws std::bad_alloc, as an allocation inside it would), at every call in turn:
// this runs in every build. And the built programs under a small address-space limit
// (RLIMIT_AS) at the sizes around the least they need: this runs where the limit can work,
// that is not under AddressSanitizer, whose shadow memory alone is far beyond any such
// limit (a sanitizer build is still decided by the injected failures).
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/listing_command.h"
#include "retrack/retrack_settings.h"
#include "tests/fixtures/address_sanitizer.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/sample_disk.h"
#include "tests/fixtures/scratch_dir.h"
#include "unspool/unspool_settings.h"

namespace ti::testing {
namespace {

const std::string kListing(kListingFile);
const std::string kListingStep = "0001:0005";  // the front end's listing command

enum class Tool { unspool, retrack };

const char* name_of(Tool tool) { return tool == Tool::unspool ? "unspool" : "retrack"; }

// Each tool on the sample disk: unspool on its sector image, retrack on its track image.
void put_image(Tool tool, const ScratchDir& scratch) {
  if (tool == Tool::unspool)
    write_file(scratch / "GAMES.V9", sample_sectors());
  else
    write_file(scratch / "GAMES.DSK", sample_track_image());
}

// The files below a directory, path -> content.
std::map<std::string, std::string> files_below(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const std::string& path : walk_tree(root))
    if (path.back() != '/') tree[path] = read_file(root + "/" + path);
  return tree;
}

// A failure report at the end of the output: (what came before it, its message).
struct Report {
  std::string before;
  std::string message;
  std::string address;
};

std::optional<Report> report_at_end(const std::string& output) {
  static const std::regex report(
      "\r\n([A-Za-z/ -]+) in (line (0|100) of )?module (UNSPOOL|RETRACK)  at address "
      "([0-9A-F]{4}:[0-9A-F]{4})\r\n$");
  std::smatch m;
  if (!std::regex_search(output, m, report)) return std::nullopt;
  return Report{output.substr(0, static_cast<std::size_t>(m.position(0))), m[1].str(), m[5].str()};
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The sample disk's sector image with the track blocks of its second side (tracks 40 to
// 79, 9 sectors each) in the opposite order.
std::string second_side_reversed(const std::string& image) {
  constexpr std::size_t kTrack = 9 * 256, kTracks = 80;
  if (image.size() != kTracks * kTrack) return image;
  std::string out = image;
  for (std::size_t t = 0; t < kTracks / 2; ++t)
    out.replace((kTracks / 2 + t) * kTrack, kTrack, image, (kTracks - 1 - t) * kTrack, kTrack);
  return out;
}

// One whole run in this process through a FaultHost.
struct InProcessRun {
  int status = -1;
  std::string output;
  std::map<std::string, std::string> files;
};

InProcessRun run_in_process(Tool tool, const Fault& fault) {
  ScratchDir scratch;
  put_image(tool, scratch);
  CurrentDirectory cd(scratch.path());
  FaultHost host;
  host.fault = fault;
  InProcessRun run;
  run.status = run_batch(tool == Tool::unspool ? unspool_settings() : retrack_settings(), host,
                         {"games"});
  run.output = host.output;
  run.files = files_below(scratch.path());
  return run;
}

// Every host call of each kind in turn throws std::bad_alloc, until a run gets through
// with no call left to fail. Each run ends with the report of error 7, after the output
// of the normal run up to that point; the listing file stays; every file written is the
// normal run's file or the start of it.
TEST(OutOfMemory, AnInjectedAllocationFailureIsReportedAsErrorSeven) {
  const FaultPoint points[] = {FaultPoint::open,  FaultPoint::read,           FaultPoint::write,
                               FaultPoint::close, FaultPoint::make_directory, FaultPoint::remove};
  for (Tool tool : {Tool::unspool, Tool::retrack}) {
    const InProcessRun normal = run_in_process(tool, {});
    ASSERT_EQ(normal.status, 0) << normal.output;
    for (FaultPoint point : points) {
      bool got_through = false;
      for (int skip = 0; skip < 1000 && !got_through; ++skip) {
        SCOPED_TRACE(std::string(name_of(tool)) + ", failing call " + std::to_string(skip) +
                     " of kind " + std::to_string(static_cast<int>(point)));
        Fault fault;
        fault.point = point;
        fault.skip = skip;
        fault.out_of_memory = true;
        InProcessRun run = run_in_process(tool, fault);
        if (run.status == 0) {
          EXPECT_EQ(run.output, normal.output);
          got_through = true;
          continue;
        }
        EXPECT_EQ(run.status, kExitFailure);
        std::optional<Report> report = report_at_end(run.output);
        ASSERT_TRUE(report) << hex_dump(run.output);
        EXPECT_EQ(report->message, "Out of memory");
        EXPECT_TRUE(starts_with(normal.output, report->before)) << run.output;
        // Once made, the listing file stays (the listing step itself may fail before).
        if (report->address != kListingStep) {
          EXPECT_TRUE(run.files.count(kListing)) << "the listing file stays after a report";
        }
        // A file is written front to back. retrack writes the second side's tracks in
        // the track image's order first, and its second-side pass then puts them in
        // place in the whole of its output.
        for (const auto& [path, content] : run.files) {
          if (path == kListing) continue;
          ASSERT_TRUE(normal.files.count(path)) << path;
          const std::string& whole = normal.files.at(path);
          EXPECT_TRUE(starts_with(whole, content) ||
                      (tool == Tool::retrack && (starts_with(second_side_reversed(whole), content) ||
                                                 content.size() == whole.size())))
              << path << ": " << content.size() << " bytes of " << whole.size() << "\n" << run.output;
        }
      }
      EXPECT_TRUE(got_through);
    }
  }
}

#if !defined(TI_ADDRESS_SANITIZER)

// One run of the built program in a fresh directory, under a limit (0: none).
ProgramResult run_limited(Tool tool, unsigned long kib) {
  ScratchDir scratch;
  put_image(tool, scratch);
  ProgramRun run{tool == Tool::unspool ? unspool_binary() : retrack_binary(), {"games"},
                 scratch.path(), {}};
  if (kib > 0) run.address_space_kib = kib;
  return run_program(run);
}

// Under limits from the least that runs the tool normally down to one too small to start
// it at all: each run is the normal run, or ends with a failure report after the normal
// run's output up to there, or (with no memory even to begin) says "Out of memory" on
// the error stream with the exit status of a failure; or the system could not start the
// program (exit status 127, nothing on standard output). Never an abort or a signal; and
// on the way down, memory runs out inside the run at least once.
// POSIX only (left out of the Windows build in tests/CMakeLists.txt): the limit is
// RLIMIT_AS.
TEST(OutOfMemory, AnAddressSpaceLimitGivesErrorSevenNeverAnAbort) {
  constexpr unsigned long kStep = 8;
  for (Tool tool : {Tool::unspool, Tool::retrack}) {
    SCOPED_TRACE(name_of(tool));
    const ProgramResult normal = run_limited(tool, 0);
    ASSERT_EQ(normal.exit_status, 0) << normal.output;
    auto is_normal = [&](const ProgramResult& r) {
      return r.exit_status == 0 && r.output == normal.output;
    };

    // The least limit that runs it normally, to within a step: a limit far too small to
    // start it (low) and one that lets it run (high), halved in between.
    unsigned long low = 64, high = 1024;
    while (high < (1ul << 24) && !is_normal(run_limited(tool, high))) high *= 2;
    ASSERT_TRUE(is_normal(run_limited(tool, high)));
    while (high - low > kStep) {
      unsigned long middle = (low + high) / 2;
      (is_normal(run_limited(tool, middle)) ? high : low) = middle;
    }

    int reports_of_error_seven = 0;
    int not_started_in_a_row = 0;
    for (unsigned long kib = high + 8 * kStep; kib > kStep && not_started_in_a_row < 4; kib -= kStep) {
      SCOPED_TRACE("limit " + std::to_string(kib) + " KiB");
      ProgramResult r = run_limited(tool, kib);
      if (r.output.empty() && r.exit_status == 127) {
        ++not_started_in_a_row;
        continue;
      }
      not_started_in_a_row = 0;
      if (is_normal(r)) continue;
      if (r.output.empty() && r.exit_status == kExitFailure && r.errors == "Out of memory\n") continue;
      ASSERT_NE(r.exit_status, -1) << "ended by a signal: " << r.errors;
      EXPECT_EQ(r.exit_status, kExitFailure) << r.errors;
      std::optional<Report> report = report_at_end(r.output);
      ASSERT_TRUE(report) << hex_dump(r.output) << r.errors;
      EXPECT_TRUE(starts_with(normal.output, report->before)) << r.output;
      if (report->message == "Out of memory") ++reports_of_error_seven;
    }
    EXPECT_GT(reports_of_error_seven, 0);
  }
}

#endif  // !TI_ADDRESS_SANITIZER

}  // namespace
}  // namespace ti::testing
