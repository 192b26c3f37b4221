// SPDX-License-Identifier: MIT
// The built-in listing where the current directory takes no file: refused for want of
// rights (EACCES, EPERM) or on a read-only file system (EROFS), it is held in memory and
// the images are worked through as from the file; any other failure to create it ends
// the run with a report, and the line after it names the directory and the cause. The
// refusal is staged through the fault-injection host, so that it holds for every user,
// root included, and on every host.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <set>
#include <string>

#include "batch/batch.h"
#include "batch/listing_command.h"
#include "tests/fixtures/current_directory.h"
#include "tests/fixtures/fault_host.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "unspool/unspool_settings.h"

namespace ti::testing {
namespace {

std::string sector_image() {
  SectorImageBuilder disk(32, 8);
  disk.add_file({.name = "LOAD"}, pattern_data(300, 1), 1);
  return disk.build();
}

struct RefusalCase {
  const char* name;
  int error;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class HeldListingTest : public ::testing::TestWithParam<RefusalCase> {
 private:
  ComspecRemoved comspec_removed_;
};

TEST_P(HeldListingTest, CataloguesTheImages) {
  ScratchDir dir;
  write_file(dir / "GAMES.V9", sector_image());
  write_file(dir / "MORE.V9", sector_image());
  FaultHost host;
  host.fault = Fault{.point = FaultPoint::open_output, .error = GetParam().error, .times = -1,
                     .path_contains = std::string(kListingFile)};
  int status;
  {
    CurrentDirectory cd(dir.path());
    status = run_batch(unspool_settings(), host, {"-l", "*"});
  }
  EXPECT_EQ(status, 0) << host.output << host.errors;
  EXPECT_EQ(host.errors, "");
  EXPECT_NE(host.output.find("Catalogue of GAMES.V9"), std::string::npos) << host.output;
  EXPECT_NE(host.output.find("Catalogue of MORE.V9"), std::string::npos) << host.output;
  std::vector<std::string> paths = walk_tree(dir.path());
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()),
            (std::set<std::string>{"GAMES.V9", "MORE.V9"}));
}

const RefusalCase kRefusals[] = {
    {"PermissionDenied", EACCES},
    {"NotPermitted", EPERM},
    {"ReadOnlyFileSystem", EROFS},
};

INSTANTIATE_TEST_SUITE_P(Refusals, HeldListingTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ListingNotCreated, NamesTheDirectoryAndTheCause) {
  ComspecRemoved comspec_removed;
  ScratchDir dir;
  write_file(dir / "GAMES.V9", sector_image());
  FaultHost host;
  host.fault = Fault{.point = FaultPoint::open_output, .error = ENOSPC,
                     .path_contains = std::string(kListingFile)};
  int status;
  {
    CurrentDirectory cd(dir.path());
    status = run_batch(unspool_settings(), host, {"-l", "games"});
  }
  EXPECT_EQ(status, 1) << host.output;
  EXPECT_EQ(host.errors, "unspool: the current directory: cannot take the listing file "
                         "~~~~~~~~.~~~ (" + host.error_text(ENOSPC) +
                         "); give -o DIR for a directory that can take it\n");
}

}  // namespace
}  // namespace ti::testing
