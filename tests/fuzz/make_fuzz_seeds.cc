// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets, made by the test fixture builders, into
// <directory>/<target>/: a few well-formed inputs and a few typical damaged ones, small
// enough for a fast execution each.
//
//   make_fuzz_seeds fuzz-corpus
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/basic_program_builder.h"
#include "tests/fixtures/flux_image_builder.h"
#include "tests/fixtures/flux_image_writer.h"
#include "tests/fixtures/hfe_image_builder.h"
#include "tests/fixtures/scratch_dir.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/track_image_builder.h"

namespace fs = std::filesystem;
using namespace ti::testing;

namespace {

void write_seeds(const fs::path& root, const std::string& target,
                 const std::vector<std::string>& seeds) {
  fs::path dir = root / target;
  fs::create_directories(dir);
  for (std::size_t i = 0; i < seeds.size(); ++i)
    write_file((dir / ("seed-" + std::to_string(i))).string(), seeds[i]);
}

// The first byte chooses the form: even, the names' own bytes; odd, UTF-16.
std::vector<std::string> listing_seeds() {
  const std::vector<std::string> listings = {
      "GAMES.V9\r\n",
      "GAMES.V9\r\nMY.DISK.V9\r\nTOOLS.V9\r\n",
      "\"A, B.V9\"\r\nC.V9,D.V9\r\n",
      "\r\nFile Not Found\r\n",
      "LAST.V9",
      "ONE.V9\r\n\x1aTWO.V9\r\n",
      "NAME.V9\r\n   ",
      std::string("NUL\0BYTE.V9\n\rLF.V9\r\n", 21),
  };
  std::vector<std::string> seeds;
  for (const std::string& listing : listings) {
    seeds.push_back('\0' + listing);
    std::string wide = "\1";
    for (char c : listing) wide += std::string{c, '\0'};
    seeds.push_back(wide);
  }
  seeds.push_back(std::string("\1" "c\0a\0f\0\xE9\0\x3D\xD8\x00\xDE\r\0\n\0", 17));
  return seeds;
}

// Arguments, one a line, a NUL byte, then host names, one a line.
std::vector<std::string> front_end_seeds() {
  auto seed = [](const std::string& args, const std::string& names) {
    return args + std::string(1, '\0') + names;
  };
  return {
      seed("*", "games.v9\nGAMES.DSK\na.v9\nA.v9\nMy.Disk.v9"),
      seed("ark1.v9\nark2\nnothing", "ark1.v9\nARK2.V9"),
      seed("-h", "x.v9"),
      seed("--\n-x", "-x.v9\n-X.V9"),
      seed("*.*", "a\\b.v9\nc.v9\n\"q.v9\nz\x1a.v9\n, comma.v9\n lead.v9"),
      seed("*.v?\n \n", "a.v9\nb.vx\nc.v10"),
      seed(std::string(120, 'a'), "x"),
      seed("../*", ""),
  };
}

std::vector<std::string> host_name_seeds() {
  return {"HELLO", "A.B", "MY FILE", " CON", "CON", "CLOCK$", "LPT1",
          "ABCDEFGHIJ", "LOAD/SAVE1", "*=\\/[]:;,<", ">?+ .", "\xAF\xFF\x01\"|"};
}

// A program of a few lines, with a token of each kind that carries data.
std::vector<ProgramLine> seed_program() {
  return {
      {10, "\x9D" + unquoted_string("CLEAR") + "\x82\x9C" + quoted_string("SAY \"HI\"") + "\xB4"},
      {20, "\x84" "A\xBE" + unquoted_string("1") + "\xB0" + line_reference(10) + "\x81\x8B"},
      {30, "\x9F\xFD" + unquoted_string("1") + "\xB5" + quoted_string("DSK1.X") +
               "\xB3\xF5\xB3\xF7\xB3\xF3" + unquoted_string("254")},
      {40, "\xA2\xF0\xB7" + unquoted_string("1") + "\xB3" + unquoted_string("2") +
               "\xB6\xB5" "A$\xB5\xB5\x82\x83 REMARK"},
      {50, "\x9A TEXT"},
  };
}

// The first byte picks the form: 0 a memory image, 1 the long form, 2 the merge form.
std::vector<std::string> basic_seeds() {
  const std::vector<ProgramLine> program = seed_program();
  return {
      '\0' + memory_image(program),
      '\0' + memory_image(program, {.protect = true, .top = 0xFFE7}),
      '\1' + length_led(long_form_records(program)),
      '\2' + length_led(merge_records(program)),
      // Text saved as a PROGRAM (no program), and a merge file of no line.
      '\0' + std::string("10 PRINT\n20 END\n"),
      '\2' + length_led(merge_records({})),
  };
}

// Small sector images: 32 sectors, so that a chain that runs to the end of the image
// stays cheap to copy.
std::vector<std::string> sector_image_seeds() {
  std::vector<std::string> seeds;
  {
    SectorImageBuilder disk(32, 8);
    disk.add_file({.name = "LOAD"}, pattern_data(300, 1), 1);
    disk.add_file({.name = "GAME/1", .level3_records = 0x1234}, pattern_data(900, 2), 3);
    disk.add_file({.name = "CON"}, pattern_data(256, 3), 1);
    seeds.push_back(disk.build());
  }
  seeds.push_back(SectorImageBuilder(32, 8).build());  // an empty index
  {
    SectorImageBuilder disk(32, 8);
    disk.add_file({.name = "ABCDEFGHIJ"}, pattern_data(2000, 4), 4);
    disk.index_entry(0x8000);
    seeds.push_back(disk.build());
  }
  {
    SectorImageBuilder disk(32, 8);
    disk.volume_mark("XYZ");
    seeds.push_back(disk.build());
  }
  {
    SectorImageBuilder disk(32, 8);
    disk.add_file({.name = "CUT"}, pattern_data(1500, 5), 2);
    std::string image = disk.build();
    seeds.push_back(image.substr(0, 1200));  // ends inside the data
  }
  {
    SectorImageBuilder disk(32, 8);
    FileDescriptor odd{.name = "RAW"};
    odd.raw_chain = chain_entry_bytes({4, 4095}) + chain_entry_bytes({3, 2});
    disk.descriptor(2, odd).index_entry(2).index_entry(2);
    seeds.push_back(disk.build());
  }
  {
    // A BASIC program in each of its forms, the memory image protected.
    SectorImageBuilder disk(32, 8);
    std::string image = memory_image(seed_program(), {.protect = true});
    disk.add_file({.name = "LOAD", .status_flags = file_flags::program,
                   .end_of_file_offset = static_cast<std::uint8_t>(image.size() % 256)},
                  image, 1);
    RecordData long_form = variable_record_data(long_form_records(seed_program()));
    disk.add_file(record_file("BIG", file_flags::internal_variable, 254, long_form),
                  long_form.data, 1);
    RecordData merge = variable_record_data(merge_records(seed_program()));
    disk.add_file(record_file("PART", file_flags::display_variable, 163, merge), merge.data, 1);
    seeds.push_back(disk.build());
  }
  return seeds;
}

// A track image of one sector a track, packed close: 82 tracks, so that the second-side
// pass has blocks to swap.
std::string packed_track_image(unsigned tracks) {
  SectorImageBuilder sectors(static_cast<std::uint16_t>(tracks), 1);
  std::string vib = sectors.build().substr(0, 256);
  std::string image;
  for (unsigned t = 0; t < tracks; ++t) {
    std::string data = t == 0 ? vib : pattern_data(256, t);
    image += '\xFE';
    image += {static_cast<char>(t), 0, 0, 1};
    image += "\xF7\xF7";
    image += '\xFB';
    image += data;
    image += "\xF7\xF7";
  }
  return image;
}

std::vector<std::string> track_image_seeds() {
  std::vector<std::string> seeds;
  seeds.push_back(track_image_from_sectors(SectorImageBuilder(18, 9).build(),
                                           {.density = Density::fm}));
  seeds.push_back(track_image_from_sectors(SectorImageBuilder(18, 18).build(),
                                           {.density = Density::mfm}));
  seeds.push_back(track_image_from_sectors(
      SectorImageBuilder(18, 9).build(),
      {.density = Density::fm, .check = CheckBytes::pseudo,
       .interleave = {0, 7, 5, 3, 1, 8, 6, 4, 2}}));
  seeds.push_back(packed_track_image(82));
  {
    // A volume information block that claims 360 sectors, and the image ends early.
    std::string full = track_image_from_sectors(SectorImageBuilder(360, 9).build(),
                                                {.density = Density::fm});
    seeds.push_back(full.substr(0, 5000));
  }
  {
    TrackImageBuilder raw({.density = Density::fm});
    SectorImageBuilder sectors(9, 9);
    std::string vib = sectors.volume_mark("dsk").build().substr(0, 256);
    raw.track({{.sector = 0, .data = vib}, {.sector = 0, .data = pattern_data(256, 1)},
               {.sector = 40, .data = pattern_data(256, 2), .deleted = true}});
    seeds.push_back(raw.build());
  }
  // HFE images of two tracks, version 1 in FM and version 3 in MFM, a track of the
  // second cut short.
  seeds.push_back(build_hfe(SectorImageBuilder(18, 9).build(), {2, 1, 9}));
  seeds.push_back(build_hfe(SectorImageBuilder(36, 18).build(), {2, 1, 18},
                            {.version = 3, .cut = HfeCell{1, 0, 30000}}));
  return seeds;
}

// Flux captures of small disks, whole and cut short, and images of a few values.
std::vector<std::string> flux_image_seeds() {
  std::vector<std::string> seeds;
  const std::string fm = SectorImageBuilder(18, 9).build();
  const std::string mfm = SectorImageBuilder(18, 18).build();
  seeds.push_back(flux_image_from_sectors(fm, {.turns = 1, .model = {.jitter = 0.05}}));
  seeds.push_back(flux_image_from_sectors(fm, {.mfi = true, .model = {.jitter = 0.05}}));
  seeds.push_back(flux_image_from_sectors(mfm, {.turns = 1, .model = {.jitter = 0.05}}).substr(0, 30000));
  seeds.push_back(scp_image({}, {{0, {{80, 80, 0x10000, 120}, {160}}}, {3, {{80}}}}));
  seeds.push_back(mfi_image(2, 2, {{0, 0, {2000, 4000, 1u << 28, 3u << 28, 4000}}, {1, 1, {}}}));
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIRECTORY\n");
    return 2;
  }
  fs::path root = argv[1];
  write_seeds(root, "fuzz_listing_reader", listing_seeds());
  write_seeds(root, "fuzz_front_end", front_end_seeds());
  write_seeds(root, "fuzz_host_file_name", host_name_seeds());
  write_seeds(root, "fuzz_basic_listing", basic_seeds());
  write_seeds(root, "fuzz_extract_image", sector_image_seeds());
  write_seeds(root, "fuzz_extract_image_on_disk", sector_image_seeds());
  write_seeds(root, "fuzz_convert_track_image", track_image_seeds());
  write_seeds(root, "fuzz_disk_check", sector_image_seeds());
  write_seeds(root, "fuzz_flux_image", flux_image_seeds());
  return 0;
}
