// SPDX-License-Identifier: MIT
// Both tools on flux captures as a user meets them: retrack's sector map marks what a
// later turn recovered; unspool catalogues and unpacks a capture directly, as it does the
// sector image that retrack makes of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/disk_with_files.h"
#include "tests/fixtures/flux_image_builder.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"

namespace ti::testing {
namespace {

// Bytes in a sector of the plain image, where sectors lie one after another: sector 3 on track 2
// starts at (2 * 9 + 3) * 256 = 5376.
constexpr std::size_t kSector = 256;

TEST(FluxSectorMapTest, MarksSectorsGoodOnlyInALaterTurn) {
  const std::string sectors = disk_with_files(360, 9, 1);
  // Turns count from 0 here, revolutions from 1 in the tool's messages: sector 2 on track 20 loses
  // its ID field in turn 0, so its best copy comes from turn 1 and is reported as revolution 2.
  FluxCapture capture{.model = {.seed = 31, .jitter = 0.08, .speed_error = 0.01}};
  // Bad in every turn: disk sector 21, LOAD's sector 17, and a sector of free space,
  // whose ID field is bad in the first turn: the best copy is the second's, and bad.
  capture.damage = {{.track = 1, .sector = 5, .turns = {0}},
                    {.track = 39, .sector = 0, .turns = {0, 1}},
                    {.track = 2, .sector = 3},
                    {.track = 20, .sector = 2, .turns = {0}, .id_field = true},
                    {.track = 20, .sector = 2, .turns = {1, 2}}};
  ScratchDir dir;
  write_file(dir / "DISK.SCP", flux_image_from_sectors(sectors, capture));

  ProgramResult result = run_program({retrack_binary(), {"--map", "disk.scp"}, dir.path()});

  // The status is 4 although DISK.V9 is written, since two sectors stay bad in every turn.
  EXPECT_EQ(result.exit_status, 4) << result.output << result.errors;
  // The whole error text is compared, so the two sectors that a later turn recovered, on tracks 1
  // and 39, must raise no message; only the map shows them.
  EXPECT_EQ(result.errors,
            "retrack: DISK.SCP: sector 3 on track 2: bad check bytes in its data field, kept as "
            "read (sector 17 of LOAD)\n"
            "retrack: DISK.SCP: sector 3 on track 2: no revolution of 3 reads it good: the best "
            "copy kept, from revolution 1\n"
            "retrack: DISK.SCP: sector 2 on track 20: bad check bytes in its data field, kept as "
            "read (free space)\n"
            "retrack: DISK.SCP: sector 2 on track 20: no revolution of 3 reads it good: the best "
            "copy kept, from revolution 2\n");
  // A mark's place in the row is its sector number, from 0: the C of sector 3 is the fourth
  // character.
  EXPECT_NE(result.output.find("  track   2  side 0 cylinder   2  ...C.....  LOAD\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("  track  20  side 0 cylinder  20  ..C......\r\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("  Sector map of DISK.SCP (. good, X missing, S cut short, C bad "
                               "check bytes, D twice,\r\n"
                               "  F copies differ, T a twin kept, P from another place, R good in "
                               "a later revolution):\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("  track   0  side 0 cylinder   0  .........\r\n"
                               "  track   1  side 0 cylinder   1  .....R...\r\n"),
            std::string::npos)
      << result.output;
  // Recovered sectors count as good: 360 less the 2 bad ones gives 358, with the 2 marked R among
  // them.
  const std::string totals =
      "  track  39  side 0 cylinder  39  R........\r\n"
      "  360 sectors: 358 good (2 of them in a later revolution), 2 bad check bytes\r\n";
  // Were the output shorter than the totals, the unsigned subtraction below would wrap and substr
  // would throw.
  ASSERT_GE(result.output.size(), totals.size());
  EXPECT_EQ(result.output.substr(result.output.size() - totals.size()), totals);
  std::string output = read_file(dir / "DISK.V9");
  ASSERT_EQ(output.size(), sectors.size());
  // Each bad sector must differ from the source, which shows that the damage reached the output.
  // It is then overwritten with the source's bytes, so that the comparison after the loop holds
  // the other 358 sectors to an exact match.
  for (const std::size_t bad : {(2 * 9 + 3) * kSector, (20 * 9 + 2) * kSector}) {
    EXPECT_NE(output.substr(bad, kSector), sectors.substr(bad, kSector));
    output.replace(bad, kSector, sectors, bad, kSector);
  }
  EXPECT_TRUE(output == sectors);
}

// What unspool writes of an image, every file with its bytes.
std::vector<std::string> tree_with_contents(const std::string& root) {
  std::vector<std::string> out;
  // A directory gives its path alone, a file its path, "=" and its bytes. The lists are compared
  // in order, so both trees must be walked in the same order.
  for (const std::string& path : walk_tree(root))
    out.push_back(path.back() == '/' ? path : path + "=" + read_file(root + "/" + path));
  return out;
}

TEST(FluxUnspoolTest, ReadsACaptureAsItsSectorImage) {
  const std::string sectors = disk_with_files(1440, 18, 2);
  // Both images unpack into a directory named DISK, so each needs a parent of its own.
  ScratchDir flux_dir, sector_dir;
  write_file(flux_dir / "DISK.SCP",
             flux_image_from_sectors(sectors, {.model = {.seed = 32, .jitter = 0.1, .drift = 0.02}}));
  write_file(sector_dir / "DISK.V9", sectors);

  ProgramResult flux_list = run_program({unspool_binary(), {"--list", "disk.scp"}, flux_dir.path()});
  ProgramResult sector_list = run_program({unspool_binary(), {"--list", "disk.v9"}, sector_dir.path()});
  EXPECT_EQ(flux_list.exit_status, 0) << flux_list.errors;
  std::string expected = sector_list.output;
  // The listings name their image, so the name is swapped before they are compared. The loop ends
  // because the new name does not contain the old one; 7 is the length of DISK.V9.
  for (std::size_t at; (at = expected.find("DISK.V9")) != std::string::npos;)
    expected.replace(at, 7, "DISK.SCP");
  EXPECT_EQ(flux_list.output, expected);
  // Two listings without any files would also be equal; finding TEXT rules that out.
  EXPECT_NE(flux_list.output.find("TEXT"), std::string::npos) << flux_list.output;

  ProgramResult flux_run = run_program({unspool_binary(), {"disk.scp"}, flux_dir.path()});
  ProgramResult sector_run = run_program({unspool_binary(), {"disk.v9"}, sector_dir.path()});
  EXPECT_EQ(flux_run.exit_status, 0) << flux_run.errors;
  // Jitter and drift without damage must not cause a single warning.
  EXPECT_EQ(flux_run.errors, "");
  EXPECT_EQ(tree_with_contents(flux_dir / "DISK"), tree_with_contents(sector_dir / "DISK"));
}

}  // namespace
}  // namespace ti::testing
