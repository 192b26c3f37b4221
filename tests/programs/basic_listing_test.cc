// SPDX-License-Identifier: MIT
// BASIC programs end to end, with the built program: under --plain each form of a
// program is written as its listing, a protected one said so on the error stream, and a
// PROGRAM file that is no BASIC program stays as it is; without --plain nothing changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/native_host.h"
#include "tests/fixtures/basic_program_builder.h"
#include "tests/fixtures/program_output.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"

namespace ti::testing {
namespace {

constexpr std::size_t kSector = 256;

// A program long enough to span several sectors and runs of its chain.
std::vector<ProgramLine> long_program() {
  std::vector<ProgramLine> lines;
  for (unsigned k = 1; k <= 40; ++k) {
    std::string tokens = "\x9C";  // PRINT
    tokens += quoted_string("LINE \"" + std::to_string(k) + "\"");
    tokens += "\x82\x86";  // :: GOTO
    tokens += line_reference(static_cast<std::uint16_t>(k * 10));
    lines.push_back({k * 10, tokens});
  }
  return lines;
}

std::string listing_of(const std::vector<ProgramLine>& lines, const std::string& line_end) {
  std::string out;
  for (const ProgramLine& line : lines)
    out += std::to_string(line.number) + " PRINT \"LINE \"\"" + std::to_string(line.number / 10) +
           "\"\"\" :: GOTO " + std::to_string(line.number) + line_end;
  return out;
}

struct BasicDisk {
  std::string image;
  std::string code;  // a PROGRAM file that is no BASIC program
};

BasicDisk basic_disk() {
  SectorImageBuilder disk(360, 9);
  disk.volume_name("GAMES");
  BasicDisk out;
  std::string image = memory_image(long_program(), {.protect = true});
  disk.add_file({.name = "LOAD",
                            .status_flags = file_flags::program | file_flags::protect,
                            .end_of_file_offset = static_cast<std::uint8_t>(image.size() % kSector)},
                           image, 3);
  RecordData long_form = variable_record_data(long_form_records(long_program()));
  disk.add_file(record_file("BIG", file_flags::internal_variable, 254, long_form), long_form.data,
                2);
  RecordData merge = variable_record_data(merge_records(long_program()));
  disk.add_file(record_file("PART", file_flags::display_variable, 163, merge), merge.data, 2);
  out.code = pattern_data(600, 9);
  disk.add_file({.name = "CODE", .status_flags = file_flags::program,
                 .end_of_file_offset = static_cast<std::uint8_t>(out.code.size() % kSector)},
                out.code);
  out.image = disk.build();
  return out;
}

ProgramResult run_unspool(const ScratchDir& dir, const std::vector<std::string>& args) {
  return run_program({unspool_binary(), args, dir.path()});
}

TEST(BasicListingTest, PlainFormListsEveryFormOfAProgram) {
  BasicDisk disk = basic_disk();
  ScratchDir dir;
  write_file(dir / "GAMES.V9", disk.image);

  ProgramResult result = run_unspool(dir, {"--plain", "games"});

  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.errors, "unspool: GAMES.V9:LOAD: a protected program; listed all the same\n");
  const std::string line_end = native_host().text_line_end();
  const std::string listing = listing_of(long_program(), line_end);
  EXPECT_EQ(read_file(dir / "GAMES/LOAD"), listing);
  EXPECT_EQ(read_file(dir / "GAMES/BIG"), listing);
  EXPECT_EQ(read_file(dir / "GAMES/PART"), listing);
  EXPECT_TRUE(read_file(dir / "GAMES/CODE") == disk.code);
}

TEST(BasicListingTest, OtherFormsKeepTheProgramsSectors) {
  BasicDisk disk = basic_disk();
  ScratchDir dir;
  write_file(dir / "GAMES.V9", disk.image);

  ProgramResult result = run_unspool(dir, {"games"});

  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.errors, "");
  std::string load = read_file(dir / "GAMES/LOAD");
  // The data sectors: the memory image and the zeros that fill its last sector.
  std::string image = memory_image(long_program(), {.protect = true});
  std::string sectors = image + std::string(kSector - image.size() % kSector, '\0');
  EXPECT_TRUE(load.size() > 128 && load.substr(128) == sectors);
}

}  // namespace
}  // namespace ti::testing
