// SPDX-License-Identifier: MIT
// unspool -c/--check end to end: a batch of clean and broken disks, the tab-separated
// table, -k past an image of the wrong kind, a track image's damaged sector named with
// the file it hurts; and the lines that unpacking says of files that share a sector.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/clean_disk.h"
#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace ti::testing {
namespace {

ProgramResult run_unspool(const ScratchDir& dir, const std::vector<std::string>& args) {
  return run_program({unspool_binary(), args, dir.path()});
}

std::string clean() { return clean_disk(kGeometries[0]); }

// C's chain runs over B's data sectors 8-9 (and its own 12-13 are marked free).
std::string shared() {
  std::string image = clean();
  put(image, 10, 28, chain_entry_bytes({8, 1}));
  set_bit(image, 12, false);
  set_bit(image, 13, false);
  return image;
}

// Four sectors marked in use that nothing uses.
std::string overmarked() {
  std::string image = clean();
  for (unsigned s : {100, 101, 102, 200}) set_bit(image, s, true);
  return image;
}

// B's name given to C as well.
std::string twice() {
  std::string image = clean();
  put(image, 10, 0, "B");
  return image;
}

// C's name holds a tab, which a field of the table cannot.
std::string odd() {
  std::string image = clean();
  put(image, 10, 0, "C\tD");
  return image;
}

const std::string kShared = "sectors 8-9: claimed by sectors 0-1 of B and sectors 0-1 of C";

TEST(DiskCheckTest, ReportsEachImageOfABatchAndWritesNothing) {
  ScratchDir dir;
  write_file(dir / "CLEAN.V9", clean());
  write_file(dir / "SHARED.V9", shared());
  const std::vector<std::string> before = walk_tree(dir.path());

  ProgramResult result = run_unspool(dir, {"-c", "clean", "shared"});

  EXPECT_EQ(result.exit_status, 4);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, kUnspoolStart +
                               "Check of CLEAN.V9\r\n"
                               "CLEAN.V9: nothing wrong\r\n"
                               "\r\n"
                               "Check of SHARED.V9\r\n"
                               "  " + kShared + "\r\n"
                               "SHARED.V9: 1 finding\r\n"
                               "\r\n");
  EXPECT_EQ(walk_tree(dir.path()), before);

  ProgramResult alone = run_unspool(dir, {"--check", "clean"});
  EXPECT_EQ(alone.exit_status, 0);
}

TEST(DiskCheckTest, GivesTheFindingsOfTheRunAsOneTable) {
  ScratchDir dir;
  write_file(dir / "CLEAN.V9", clean());
  write_file(dir / "SHARED.V9", shared());
  write_file(dir / "MARKED.V9", overmarked());
  write_file(dir / "TWICE.V9", twice());
  write_file(dir / "ODD.V9", odd());

  ProgramResult result =
      run_unspool(dir, {"-c", "--list=tsv", "shared", "clean", "marked", "twice", "odd"});

  // Standard output holds the table alone; the banner goes to the error stream.
  EXPECT_EQ(result.exit_status, 4);
  EXPECT_EQ(result.output,
            "image\tsectors\tfiles\tfinding\n"
            "SHARED.V9\t8-9\tB, C\tclaimed by sectors 0-1 of B and sectors 0-1 of C\n"
            "MARKED.V9\t100-102, 200\t\t4 sectors marked in use in the bitmap that nothing "
            "uses\n"
            "TWICE.V9\t6, 10\tB\ttwo files of the name B in the file descriptor index\n"
            "ODD.V9\t10\tC?D\tthe file name \"C?D\" is not a TI name\n");
}

TEST(DiskCheckTest, PassesOverAnImageOfTheWrongKindWithKeepGoing) {
  ScratchDir dir;
  write_file(dir / "SHARED.V9", shared());
  write_file(dir / "WRONG.V9", std::string(1024, 'x'));
  write_file(dir / "CLEAN.V9", clean());

  ProgramResult kept = run_unspool(dir, {"-ck", "shared", "wrong", "clean"});
  EXPECT_EQ(kept.exit_status, 2);
  EXPECT_EQ(kept.output, kUnspoolStart + "Check of SHARED.V9\r\n  " + kShared +
                             "\r\nSHARED.V9: 1 finding\r\n\r\n"
                             "WRONG.V9 is not a V9T9 disk.\r\n"
                             "Check of CLEAN.V9\r\nCLEAN.V9: nothing wrong\r\n\r\n");

  ProgramResult stopped = run_unspool(dir, {"-c", "wrong", "clean"});
  EXPECT_EQ(stopped.exit_status, 2);
  EXPECT_EQ(stopped.output, kUnspoolStart + "WRONG.V9 is not a V9T9 disk.\r\n");
}

// With -n only the files named are checked; what concerns the whole disk stays, and
// so does an entry of the index that names no file that could be read.
TEST(DiskCheckTest, ChecksTheFilesNamedAndTheWholeDisk) {
  ScratchDir dir;
  std::string image = shared();
  put(image, 0, 13, "dsk");   // the whole disk's
  put(image, 1, 6, "\x01\x90");  // a fourth entry, sector 400
  put(image, 2, 12, "\x81");  // A's
  set_bit(image, 6, false);   // B's descriptor
  write_file(dir / "MIXED.V9", image);
  const std::string mark =
      "  sector 0: the volume mark is \"dsk\", not \"DSK\"\r\n"
      "  sector 400: entry 4 of the file descriptor index names sector 400, beyond the "
      "disk's 360 sectors\r\n";
  const std::string unmarked =
      "  sector 6: the file descriptor record of B, in use, is marked free in the bitmap\r\n";
  const std::string type = "  sector 2: A: the status flags 129 give no known type of file\r\n";

  struct Row {
    std::vector<std::string> names;
    std::string findings;
    std::string summary;
    std::string errors;
  };
  for (const Row& row : {Row{{"-n", "A"}, mark + type, "3 findings", ""},
                         Row{{"-nC"}, mark + "  " + kShared + "\r\n", "3 findings", ""},
                         Row{{"-nB"}, mark + "  " + kShared + "\r\n" + unmarked, "4 findings", ""},
                         Row{{"--name=?"}, mark + type + "  " + kShared + "\r\n" + unmarked,
                             "5 findings", ""},
                         Row{{"-n", "NONE"}, mark, "2 findings",
                             "unspool: MIXED.V9: no file matches NONE\n"}}) {
    std::vector<std::string> args{"-c"};
    args.insert(args.end(), row.names.begin(), row.names.end());
    args.push_back("mixed");
    ProgramResult result = run_unspool(dir, args);
    EXPECT_EQ(result.exit_status, 4) << row.names.back();
    EXPECT_EQ(result.output, kUnspoolStart + "Check of MIXED.V9\r\n" + row.findings +
                                 "MIXED.V9: " + row.summary + "\r\n\r\n")
        << row.names.back();
    EXPECT_EQ(result.errors, row.errors) << row.names.back();
  }
}

// Sector 12, C's first, lies on logical track 1 as its sector 3: its ID mark wiped out.
void lose_the_first_sector_of_c(RecordedSector& s, unsigned logical_track) {
  if (logical_track == 1 && s.sector == 3) s.id_mark_byte = 0x00;
}

TEST(DiskCheckTest, NamesTheFileADamagedSectorOfATrackImageHurts) {
  ScratchDir dir;
  write_file(dir / "CLEAN.DSK", track_image_from_sectors(clean(), {Density::fm, CheckBytes::crc, {}}));
  write_file(dir / "LOST.DSK", track_image_from_sectors(clean(), {Density::fm, CheckBytes::crc, {}},
                                                        &lose_the_first_sector_of_c));

  ProgramResult result = run_unspool(dir, {"-c", "clean.dsk", "lost.dsk"});

  // The damage is in the report; the damage lines are not said besides.
  EXPECT_EQ(result.exit_status, 4);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, kUnspoolStart +
                               "Check of CLEAN.DSK\r\nCLEAN.DSK: nothing wrong\r\n\r\n"
                               "Check of LOST.DSK\r\n"
                               "  sector 12: No sector 3 on track 1: written as zeros (sector 0 "
                               "of C)\r\n"
                               "LOST.DSK: 1 finding\r\n\r\n");
}

// A sector of the second side: logical track 70 lies on side 1 as its cylinder 9, the
// image's track 49 (the damage lines count the image's tracks); the check names its
// place in the sector image.
void lose_a_sector_of_the_second_side(RecordedSector& s, unsigned logical_track) {
  if (logical_track == 70 && s.sector == 1) s.id_mark_byte = 0x00;
}

TEST(DiskCheckTest, NamesADamagedSectorOfTheSecondSideByItsPlaceInTheSectorImage) {
  ScratchDir dir;
  write_file(dir / "SIDES.DSK",
             track_image_from_sectors(clean_disk(kGeometries[1]), {Density::fm, CheckBytes::crc, {}},
                                      &lose_a_sector_of_the_second_side));

  ProgramResult result = run_unspool(dir, {"-c", "sides.dsk"});

  EXPECT_EQ(result.exit_status, 4);
  EXPECT_EQ(result.output, kUnspoolStart +
                               "Check of SIDES.DSK\r\n"
                               "  sector 631: No sector 1 on track 49: written as zeros (free "
                               "space)\r\n"
                               "SIDES.DSK: 1 finding\r\n\r\n");
}

// A track image cut between tracks 29 and 30: one finding for the tracks it lacks, as
// the damage lines give one line; what the file system holds is all on the first tracks.
// The free sectors hold data of their own, so that no two tracks are alike (an image cut
// short of twice the disk's tracks whose pairs of tracks hold the same sectors would be
// taken for double-stepped).
TEST(DiskCheckTest, GivesOneFindingForTheTracksACutImageLacks) {
  ScratchDir dir;
  std::string disk = clean();
  for (unsigned s = 14; s < 360; ++s) put(disk, s, 0, pattern_data(256, s));
  const std::string image = track_image_from_sectors(disk, {Density::fm, CheckBytes::crc, {}});
  const std::size_t track_length = image.size() / 40;
  write_file(dir / "CUT.DSK", image.substr(0, 30 * track_length));

  ProgramResult result = run_unspool(dir, {"-c", "cut.dsk"});

  EXPECT_EQ(result.exit_status, 4);
  EXPECT_EQ(result.output, kUnspoolStart + "Check of CUT.DSK\r\n"
                               "  the image ends at byte " + std::to_string(30 * track_length) +
                               ", after track 29: the 90 sectors after it written as zeros\r\n"
                               "CUT.DSK: 1 finding\r\n\r\n");
}

// The volume block says single density; the tracks are recorded in MFM. A density
// byte of 0, as older formatters leave it, says nothing.
TEST(DiskCheckTest, ComparesTheDensityWithTheRecordingOfATrackImage) {
  ScratchDir dir;
  write_file(dir / "MFM.DSK", track_image_from_sectors(clean(), {Density::mfm, CheckBytes::crc, {}}));
  std::string unsaid = clean();
  put(unsaid, 0, 19, std::string(1, '\0'));
  write_file(dir / "UNSAID.DSK",
             track_image_from_sectors(unsaid, {Density::fm, CheckBytes::crc, {}}));

  ProgramResult result = run_unspool(dir, {"-c", "mfm.dsk", "unsaid.dsk"});

  EXPECT_EQ(result.exit_status, 4);
  EXPECT_EQ(result.output, kUnspoolStart +
                               "Check of MFM.DSK\r\n"
                               "  sector 0: the volume information block gives single density, "
                               "the tracks are recorded in MFM (double density)\r\n"
                               "MFM.DSK: 1 finding\r\n\r\n"
                               "Check of UNSAID.DSK\r\nUNSAID.DSK: nothing wrong\r\n\r\n");
}

// Sector 10, C's descriptor (logical track 1, sector 1), read with bad check bytes, and
// C's first data sector lost: both are C's, and with -n they go with C. A, named, is
// found on the disk though nothing is wrong with it.
void hurt_c(RecordedSector& s, unsigned logical_track) {
  if (logical_track != 1) return;
  if (s.sector == 1) s.data_check = std::array<std::uint8_t, 2>{0, 0};
  if (s.sector == 3) s.id_mark_byte = 0x00;
}

TEST(DiskCheckTest, GivesTheDamagedSectorsOfAFileWithThatFile) {
  ScratchDir dir;
  write_file(dir / "HURT.DSK",
             track_image_from_sectors(clean(), {Density::fm, CheckBytes::crc, {}}, &hurt_c));

  ProgramResult only_a = run_unspool(dir, {"-c", "-n", "A", "hurt.dsk"});
  EXPECT_EQ(only_a.exit_status, 0);
  EXPECT_EQ(only_a.errors, "");
  EXPECT_EQ(only_a.output, kUnspoolStart + "Check of HURT.DSK\r\nHURT.DSK: nothing wrong\r\n\r\n");

  ProgramResult only_c = run_unspool(dir, {"-c", "--list=tsv", "-n", "C", "hurt.dsk"});
  EXPECT_EQ(only_c.exit_status, 4);
  EXPECT_EQ(only_c.output,
            "image\tsectors\tfiles\tfinding\n"
            "HURT.DSK\t10\tC\tsector 1 on track 1: bad check bytes in its data field, kept as "
            "read (the file descriptor record of C)\n"
            "HURT.DSK\t12\tC\tNo sector 3 on track 1: written as zeros (sector 0 of C)\n");
}

TEST(UnpackingTest, SaysWhichFilesShareASectorAndWritesThemAsAlways) {
  ScratchDir dir;
  const std::string image = shared();
  write_file(dir / "SHARED.V9", image);
  write_file(dir / "MARKED.V9", overmarked());

  ProgramResult result = run_unspool(dir, {"shared"});
  EXPECT_EQ(result.exit_status, 4);
  EXPECT_EQ(result.errors, "unspool: SHARED.V9: " + kShared + "\n");
  // C holds B's sectors, as its chain says.
  EXPECT_EQ(read_file(dir / "SHARED/C").substr(128), image.substr(8 * 256, 2 * 256));

  // Unpacking only A, which shares nothing, says nothing; only C, it says the sectors C
  // shares.
  ProgramResult only_a = run_unspool(dir, {"-n", "A", "shared"});
  EXPECT_EQ(only_a.exit_status, 0);
  EXPECT_EQ(only_a.errors, "");
  ProgramResult only_c = run_unspool(dir, {"-n", "C", "shared"});
  EXPECT_EQ(only_c.exit_status, 4);
  EXPECT_EQ(only_c.errors, "unspool: SHARED.V9: " + kShared + "\n");

  // A track image of the same disk, unpacked directly, says the same.
  write_file(dir / "SHARED.DSK", track_image_from_sectors(image, {Density::fm, CheckBytes::crc, {}}));
  ProgramResult tracks = run_unspool(dir, {"shared.dsk"});
  EXPECT_EQ(tracks.exit_status, 4);
  EXPECT_EQ(tracks.errors, "unspool: SHARED.DSK: " + kShared + "\n");

  // What does not change a file's contents (the bitmap) is for the check alone.
  ProgramResult marked = run_unspool(dir, {"marked"});
  EXPECT_EQ(marked.exit_status, 0);
  EXPECT_EQ(marked.errors, "");
}

}  // namespace
}  // namespace ti::testing
