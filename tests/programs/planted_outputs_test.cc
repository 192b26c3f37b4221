// SPDX-License-Identifier: MIT
// No output is written through another's file: an output name that is a hard link to a
// file elsewhere, or a file or directory that another user planted in a shared sticky
// directory, end to end with the built programs of both tools. A file is replaced by a
// new one of this user's where its name may be removed; where it may not (another user's
// in a sticky directory), and for a directory that is not this user's alone, the run
// ends with its report and writes nothing there. Runs as another user go through
// setpriv, which CI, running as root, can always do.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/small_images.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti::testing {
namespace {

const std::string kSetpriv = "/usr/bin/setpriv";
constexpr uid_t kNobody = 65534;
const std::string kKept = "the other file, which must stay as it is";

std::string track_image() {
  return track_image_from_sectors(one_file_sector_image(32, 8), {Density::fm, CheckBytes::crc, {}});
}

struct stat status_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

void planted(const std::string& path, mode_t mode, uid_t owner) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
}

struct PlantedCase {
  std::string name;
  bool unspool = true;
  uid_t runs_as = 0;       // the user of the run; the scratch directory is sticky, 1777
  // Prepares the scratch directory, the image (GAMES.V9 or GAMES.DSK) already in it.
  std::function<void(const std::string& dir)> prepare;
  std::string output;      // after the banner
  int status = 0;
  std::string errors = "";  // the error stream's line for a run that ended
  // Checks what the run left.
  std::function<void(const std::string& dir, uid_t runs_as)> check;
};

// The output the run was to write, written by the run's user, of one name.
void written_anew(const std::string& path, const std::string& bytes, uid_t runs_as) {
  EXPECT_EQ(read_file(path), bytes) << path;
  struct stat st = status_of(path);
  EXPECT_EQ(st.st_nlink, 1u) << path;
  EXPECT_EQ(st.st_uid, runs_as) << path;
}

const std::string kUnpacked = "Copying  GAMES.V9:LOAD > GAMES\\LOAD\r\n";
const std::string kConverted = "Converting  GAMES.DSK > GAMES.V9\r\n";

std::vector<PlantedCase> cases() {
  std::vector<PlantedCase> all;
  for (uid_t user : {uid_t{0}, kNobody}) {
    std::string who = user == 0 ? "" : "AsAnotherUser";
    all.push_back(
        {.name = "HardLinkedFileInTheOutputDirectory" + who, .runs_as = user,
         .prepare =
             [user](const std::string& dir) {
               write_file(dir + "/KEEP.TXT", kKept);
               ::mkdir((dir + "/GAMES").c_str(), 0755);
               ASSERT_EQ(::link((dir + "/KEEP.TXT").c_str(), (dir + "/GAMES/LOAD").c_str()), 0);
               planted(dir + "/GAMES", 0755, user);
               planted(dir + "/KEEP.TXT", 0666, user);
             },
         .output = kUnpacked,
         .check =
             [](const std::string& dir, uid_t runs_as) {
               EXPECT_EQ(read_file(dir + "/KEEP.TXT"), kKept);
               written_anew(dir + "/GAMES/LOAD", read_file(dir + "/EXPECTED/LOAD"), runs_as);
             }});
    all.push_back(
        {.name = "HardLinkedSectorImage" + who, .unspool = false, .runs_as = user,
         .prepare =
             [user](const std::string& dir) {
               write_file(dir + "/KEEP.TXT", kKept);
               ASSERT_EQ(::link((dir + "/KEEP.TXT").c_str(), (dir + "/GAMES.V9").c_str()), 0);
               planted(dir + "/KEEP.TXT", 0666, user);
             },
         .output = kConverted,
         .check =
             [](const std::string& dir, uid_t runs_as) {
               EXPECT_EQ(read_file(dir + "/KEEP.TXT"), kKept);
               written_anew(dir + "/GAMES.V9", one_file_sector_image(32, 8), runs_as);
             }});
  }
  // Another user's file planted for root's run: root may remove it even in the sticky
  // directory, and does, so that the output is root's own.
  all.push_back({.name = "AnotherUsersSectorImageIsReplaced", .unspool = false,
                 .prepare =
                     [](const std::string& dir) {
                       write_file(dir + "/GAMES.V9", kKept);
                       planted(dir + "/GAMES.V9", 0666, kNobody);
                     },
                 .output = kConverted,
                 .check =
                     [](const std::string& dir, uid_t runs_as) {
                       written_anew(dir + "/GAMES.V9", one_file_sector_image(32, 8), runs_as);
                     }});
  // Root's file planted for another user's run, in the sticky directory: it cannot be
  // replaced, so the run ends at the step that puts the new image in its place and the
  // file stays root's, unchanged.
  all.push_back({.name = "AnotherUsersFileThatCannotBeRemovedEndsTheRun", .unspool = false,
                 .runs_as = kNobody,
                 .prepare =
                     [](const std::string& dir) {
                       write_file(dir + "/GAMES.V9", kKept);
                       planted(dir + "/GAMES.V9", 0666, 0);
                     },
                 .output = kConverted +
                           "\r\nPath/File access error in module RETRACK  at address 0003:0006\r\n",
                 .status = 1,
                 .errors = "retrack: GAMES.V9: Operation not permitted\n",
                 .check =
                     [](const std::string& dir, uid_t) {
                       EXPECT_EQ(read_file(dir + "/GAMES.V9"), kKept);
                       EXPECT_EQ(status_of(dir + "/GAMES.V9").st_uid, 0u);
                     }});
  // Root's file planted in the other user's own output directory: that user may remove
  // it there, and the output becomes that user's.
  all.push_back({.name = "AnotherUsersFileInTheOutputDirectoryIsReplaced", .runs_as = kNobody,
                 .prepare =
                     [](const std::string& dir) {
                       ::mkdir((dir + "/GAMES").c_str(), 0755);
                       write_file(dir + "/GAMES/LOAD", kKept);
                       planted(dir + "/GAMES/LOAD", 0666, 0);
                       planted(dir + "/GAMES", 0755, kNobody);
                     },
                 .output = kUnpacked,
                 .check =
                     [](const std::string& dir, uid_t runs_as) {
                       written_anew(dir + "/GAMES/LOAD", read_file(dir + "/EXPECTED/LOAD"),
                                    runs_as);
                     }});
  // Output directories that are not this user's alone: another user's, or one that
  // others may write to inside the sticky directory. Nothing is written into them.
  struct DirectoryRow {
    std::string name;
    uid_t owner;
    mode_t mode;
    std::string why;
  };
  const std::string owned = "belongs to user root";
  const std::string shared = "others may write to it, in a directory shared with them";
  for (const DirectoryRow& row :
       {DirectoryRow{"AnotherUsersDirectory", 0, 0777, owned},
        DirectoryRow{"AnotherUsersClosedDirectory", 0, 0755, owned},
        DirectoryRow{"OwnDirectoryWritableByOthers", kNobody, 0777, shared},
        DirectoryRow{"OwnDirectoryWritableByTheGroup", kNobody, 0770, shared}})
    all.push_back({.name = row.name + "IsNotWrittenInto", .runs_as = kNobody,
                   .prepare =
                       [row](const std::string& dir) {
                         ::mkdir((dir + "/GAMES").c_str(), 0700);
                         planted(dir + "/GAMES", row.mode, row.owner);
                       },
                   .output = kUnpacked +
                             "\r\nBad file name or number in line 100 of module UNSPOOL  at "
                             "address 0002:000F\r\n",
                   .status = 1,
                   .errors = "unspool: GAMES: " + row.why +
                             "; unpack in a directory of your own\n",
                   .check =
                       [](const std::string& dir, uid_t) {
                         EXPECT_EQ(list_dir(dir + "/GAMES"), std::vector<std::string>{});
                       }});
  return all;
}

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

class PlantedOutputs : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedOutputs, AreNeverWrittenThrough) {
  const PlantedCase& c = GetParam();
  ASSERT_EQ(::geteuid(), 0u) << "needs root, to act as two users (as CI does)";
  ScratchDir scratch, expected;
  // What an undisturbed run writes, to compare the replaced output with.
  write_file(expected / "GAMES.V9", one_file_sector_image(32, 8));
  ASSERT_EQ(run_program({.program = unspool_binary(), .args = {"games"},
                         .directory = expected.path()}).exit_status, 0);

  ASSERT_EQ(::chmod(scratch.path().c_str(), 01777), 0);
  ::mkdir((scratch / "EXPECTED").c_str(), 0755);
  write_file(scratch / "EXPECTED/LOAD", read_file(expected / "GAMES/LOAD"));
  std::string image = c.unspool ? "GAMES.V9" : "GAMES.DSK";
  write_file(scratch / image, c.unspool ? one_file_sector_image(32, 8) : track_image());
  ::chmod((scratch / image).c_str(), 0644);
  c.prepare(scratch.path());

  std::string program = c.unspool ? unspool_binary() : retrack_binary();
  ProgramRun run{.program = program, .args = {"games"}, .directory = scratch.path()};
  if (c.runs_as != 0) {
    run.program = kSetpriv;
    run.args = {"--reuid=" + std::to_string(c.runs_as), "--regid=" + std::to_string(c.runs_as),
                "--clear-groups", program, "games"};
  }
  ProgramResult result = run_program(run);
  EXPECT_EQ(result.output, (c.unspool ? kUnspoolStart : kRetrackStart) + c.output)
      << hex_dump(result.output);
  EXPECT_EQ(result.exit_status, c.status);
  EXPECT_EQ(result.errors, c.errors);
  c.check(scratch.path(), c.runs_as);
}

INSTANTIATE_TEST_SUITE_P(Outputs, PlantedOutputs, ::testing::ValuesIn(cases()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace ti::testing
