// SPDX-License-Identifier: MIT
// Whole runs of both tools with the working directory changed under them at one exact
// moment, staged through the fault-injection host: the listing swapped for another file
// of this user's between its writing and its reading, a listing planted in the instant
// between the removal of the old one and the creation of the new one, an old listing that
// cannot be removed while COMSPEC names an interpreter. Each ends with its report before
// any image is touched, and a planted file is left as it was. And the console on a
// terminal: every line has reached the terminal before the next file is created.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "retrack/retrack_settings.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/small_images.h"
#include "unspool/unspool_settings.h"

namespace ti::testing {
namespace {

enum class Tool { unspool, retrack };

std::string sector_image() {
  SectorImageBuilder disk(32, 8);
  disk.add_file({.name = "LOAD"}, pattern_data(300, 1), 1);
  disk.add_file({.name = "GAME1"}, pattern_data(700, 2), 2);
  disk.add_file({.name = "FAR"}, pattern_data(100, 3), 1);
  return disk.build();
}

const char* extension(Tool tool) { return tool == Tool::unspool ? ".V9" : ".DSK"; }

// The victim's MYDISK and the EVIL that a planted listing names.
void put_images(const ScratchDir& scratch, Tool tool) {
  std::string bytes = tool == Tool::unspool ? sector_image() : empty_track_image(18);
  write_file(scratch / (std::string("MYDISK") + extension(tool)), bytes);
  write_file(scratch / (std::string("EVIL") + extension(tool)), bytes);
}

std::string report(Tool tool, const std::string& message, const std::string& address) {
  return tool == Tool::unspool ? "\r\n" + message + " in line 0 of module UNSPOOL  at address " +
                                     address + "\r\n"
                               : "\r\n" + message + " in module RETRACK  at address " + address +
                                     "\r\n";
}

const std::string kPlanted = "EVIL.V9\r\nEVIL.DSK\r\n";

// The process's COMSPEC for one test, restored afterwards.
class ComspecFor {
 public:
  explicit ComspecFor(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("COMSPEC")) saved_ = old;
    set_environment("COMSPEC", value);
  }
  ~ComspecFor() { set_environment("COMSPEC", saved_); }
  ComspecFor(const ComspecFor&) = delete;
  ComspecFor& operator=(const ComspecFor&) = delete;

 private:
  std::optional<std::string> saved_;
};

struct StagedCase {
  std::string name;
  Tool tool = Tool::unspool;
  bool comspec = false;      // a stand-in interpreter that lists MYDISK and says it ran
  bool old_listing = false;  // the planted listing is there before the run
  // Stages the change; gets the host and the scratch directory.
  std::function<void(FaultHost&, const ScratchDir&)> stage;
  std::string message;
  std::string address;
  bool interpreter_runs = false;
  std::optional<std::string> listing_after;  // the listing file's bytes after the run
};

std::ostream& operator<<(std::ostream& out, const StagedCase& c) { return out << c.name; }

bool is_listing(const std::string& path) {
  return path == kListing || path.ends_with("/" + kListing);
}

// Between the built-in interpreter's writing and the front end's reading, the listing is
// replaced by another plain file of this user's that names EVIL. The new file may well
// get the number of the removed one: only a handle held from the writing on tells them
// apart.
void swap_before_reading(FaultHost& host, const ScratchDir& scratch) {
  host.before_open = [&scratch](const std::string& path, HostOpen how) {
    if (!is_listing(path) || how != HostOpen::read_not_link) return;
    std::filesystem::remove(scratch / kListing);
    write_file(scratch / kListing, kPlanted);
  };
}

// After the old listing is gone and before the new one is created, one is planted.
void plant_before_creation(FaultHost& host, const ScratchDir& scratch) {
  host.before_open = [&scratch](const std::string& path, HostOpen how) {
    if (!is_listing(path) || how != HostOpen::create_exclusive) return;
    write_file(scratch / kListing, kPlanted);
  };
}

// The old listing may not be removed (another user's, or held by another program).
void old_listing_stays(FaultHost& host, const ScratchDir&) {
  host.fault = Fault{.point = FaultPoint::remove, .error = EACCES, .times = -1,
                     .path_contains = kListing};
}

std::vector<StagedCase> staged_cases() {
  std::vector<StagedCase> all;
  for (Tool tool : {Tool::unspool, Tool::retrack}) {
    std::string t = tool == Tool::unspool ? "Unspool" : "Retrack";
    const std::string access = "Path/File access error";
    all.push_back({.name = t + "ListingSwappedBeforeItIsRead", .tool = tool,
                   .stage = swap_before_reading, .message = access, .address = "0001:0005",
                   .listing_after = kPlanted});
    all.push_back({.name = t + "ListingPlantedBeforeItIsCreated", .tool = tool,
                   .stage = plant_before_creation, .message = access, .address = "0001:0005",
                   .listing_after = kPlanted});
    all.push_back({.name = t + "OldListingStaysUnderComspec", .tool = tool, .comspec = true,
                   .old_listing = true, .stage = old_listing_stays, .message = access,
                   .address = "0001:0005", .listing_after = kPlanted});
    all.push_back({.name = t + "OldListingStaysWithTheBuiltInInterpreter", .tool = tool,
                   .old_listing = true, .stage = old_listing_stays, .message = access,
                   .address = "0001:0005", .listing_after = kPlanted});
  }
  return all;
}

class StagedListing : public ::testing::TestWithParam<StagedCase> {};

TEST_P(StagedListing, EndsWithItsReportBeforeAnyImageIsTouched) {
  const StagedCase& c = GetParam();
  ScratchDir scratch, bin;
  put_images(scratch, c.tool);
  if (c.old_listing) write_file(scratch / kListing, kPlanted);
  std::optional<std::string> comspec;
  if (c.comspec) {
    write_script(bin / "interpreter",
                 "#!/bin/sh\ntouch '" + bin.path() + "/ran'\nprintf 'MYDISK" +
                     extension(c.tool) + "\\r\\n' > '" + kListing + "'\n");
    comspec = bin / "interpreter";
  }
  ComspecFor environment(comspec);
  FaultHost host;
  c.stage(host, scratch);
  std::vector<std::string> before = walk_tree(scratch.path());
  before.erase(std::remove(before.begin(), before.end(), kListing), before.end());

  int status;
  {
    CurrentDirectory cd(scratch.path());
    status = run_batch(c.tool == Tool::unspool ? unspool_settings() : retrack_settings(), host,
                       {"mydisk"});
  }

  const std::string& start = c.tool == Tool::unspool ? kUnspoolStart : kRetrackStart;
  EXPECT_EQ(host.output, start + report(c.tool, c.message, c.address)) << hex_dump(host.output);
  EXPECT_EQ(status, kExitFailure);
  EXPECT_EQ(exists(bin / "ran"), c.interpreter_runs);
  if (c.listing_after) {
    EXPECT_EQ(read_file(scratch / kListing), *c.listing_after);
  }
  std::vector<std::string> after = walk_tree(scratch.path());
  after.erase(std::remove(after.begin(), after.end(), kListing), after.end());
  EXPECT_EQ(after, before) << "nothing extracted or converted";
}

INSTANTIATE_TEST_SUITE_P(Moments, StagedListing, ::testing::ValuesIn(staged_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

// On a terminal each line is shown as it is done: when a file is created, every line
// printed before it has reached the terminal whole, the progress line of that very file
// included.
TEST(TerminalConsole, EachLineReachesTheTerminalBeforeTheNextFileIsCreated) {
  struct ToolCase {
    Tool tool;
    std::vector<std::string> at_each_create;  // what the terminal shows at each creation
  };
  const std::string unspool_lines[] = {
      "Copying  MYDISK.V9:LOAD > MYDISK\\LOAD\r\n",
      "Copying  MYDISK.V9:GAME1 > MYDISK\\GAME1\r\n",
      "Copying  MYDISK.V9:FAR > MYDISK\\FAR\r\n",
  };
  const ToolCase cases[] = {
      // The listing file first, then each output file.
      {Tool::unspool,
       {kUnspoolStart, kUnspoolStart + unspool_lines[0],
        kUnspoolStart + unspool_lines[0] + unspool_lines[1],
        kUnspoolStart + unspool_lines[0] + unspool_lines[1] + unspool_lines[2]}},
      {Tool::retrack,
       {kRetrackStart, kRetrackStart + "Converting  MYDISK.DSK > MYDISK.V9\r\n"}},
  };
  ComspecFor environment(std::nullopt);
  for (const ToolCase& c : cases) {
    ScratchDir scratch;
    put_images(scratch, c.tool);
    FaultHost host;
    host.output_terminal = true;
    std::vector<std::string> shown;
    host.after_create = [&](int) { shown.push_back(host.output); };
    int status;
    {
      CurrentDirectory cd(scratch.path());
      status = run_batch(c.tool == Tool::unspool ? unspool_settings() : retrack_settings(), host,
                         {"mydisk"});
    }
    EXPECT_EQ(status, kExitNormal) << host.output;
    EXPECT_EQ(shown, c.at_each_create);
    EXPECT_EQ(host.output, c.at_each_create.back()) << "nothing printed after the last file";
  }
}

}  // namespace
}  // namespace ti::testing
