// SPDX-License-Identifier: MIT
// HFE images built by the fixture read through the track reader: every sector of every
// geometry and both versions, tracks that start an odd number of cells into the stream,
// and damage (a flipped cell, a cut track, weak bits) costing only the sectors it
// touches; a skip or bit rate opcode costing none.
#include "formats/hfe_track_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cells/cell_decoder.h"
#include "cells/track_encoder.h"
#include "cells/wide_bits.h"
#include "disk/crc16.h"
#include "disk/track_layout.h"
#include "disk/track_reader.h"
#include "tests/fixtures/hfe_disk_sectors.h"
#include "tests/fixtures/hfe_image_builder.h"
#include "tests/fixtures/memory_sources.h"

namespace ti::testing {
namespace {

constexpr std::size_t kSector = 256;

enum class Damage { none, flip_id, flip_data, cut, weak, skip, bit_rate };

struct Row {
  const char* name;
  HfeDisk disk;
  unsigned version;
  std::size_t shift_bits;
  Damage damage;
  unsigned place;  // the sector, by its place on cylinder 1 of side 0, that is aimed at
  bool stored_as_80 = false;
  bool double_step = false;
};

// Where the field of the sector at place lies in a track's cells: its ID mark, or its
// data mark.
std::size_t field_cell(const std::string& sectors, const HfeDisk& disk, unsigned place, bool data) {
  CellStream cells;
  track_cells(sectors, disk, 1, 0, cells);
  CellDecoder decoder;
  std::string out(kMfmTrackLength, '\0');
  decoder.decode(cells, disk.sectors_per_track > 9 ? Encoding::mfm : Encoding::fm, out.data(),
                 out.size());
  return decoder.fields().at(2 * place + (data ? 1 : 0)).cell;
}

// The cells read the narrow way too (the steps of processors without GFNI), then the
// wide way again.
struct NarrowBits {
  NarrowBits() { allow_wide_bits(false); }
  ~NarrowBits() { allow_wide_bits(true); }
  NarrowBits(const NarrowBits&) = delete;
  NarrowBits& operator=(const NarrowBits&) = delete;
};

class HfeReadingTest : public ::testing::TestWithParam<Row> {};

void read_every_sector(const Row& row);

TEST_P(HfeReadingTest, EverySectorButTheOnesTheDamageTouches) {
  read_every_sector(GetParam());
  NarrowBits narrow;
  SCOPED_TRACE("the narrow way");
  read_every_sector(GetParam());
}

void read_every_sector(const Row& row) {
  const HfeDisk& disk = row.disk;
  const std::string sectors = hfe_disk_sectors(disk);
  const unsigned spt = disk.sectors_per_track;
  HfeOptions options{.version = row.version, .stored_as_80 = row.stored_as_80,
                     .double_step = row.double_step, .shift_bits = row.shift_bits};
  // The sector aimed at, and what becomes of it and of those behind it on its track.
  std::vector<unsigned> order(spt);
  ti_sector_order({spt > 9 ? Encoding::mfm : Encoding::fm, 1, 0, spt}, order.data());
  std::vector<SectorState> want(spt, SectorState::good);
  const std::size_t id = field_cell(sectors, disk, row.place, false);
  const std::size_t data = field_cell(sectors, disk, row.place, true);
  switch (row.damage) {
    case Damage::none:
    case Damage::skip:
    case Damage::bit_rate: break;
    case Damage::flip_id:
      options.flips.push_back({1, 0, id + 16 + 5});  // in the cylinder number
      want[order[row.place]] = SectorState::bad_id_check;
      break;
    case Damage::flip_data:
      options.flips.push_back({1, 0, data + 16 * 100 + 3});
      want[order[row.place]] = SectorState::bad_data_check;
      break;
    case Damage::weak:
      options.weak.push_back({1, 0, data + 16 * 40});
      want[order[row.place]] = SectorState::bad_data_check;
      break;
    case Damage::cut:
      options.cut = HfeCell{1, 0, data + 16 * 100};
      want[order[row.place]] = SectorState::cut_short;
      for (unsigned p = row.place + 1; p < spt; ++p) want[order[p]] = SectorState::no_id_field;
      break;
  }
  if (row.damage == Damage::skip) options.skips.push_back({1, 0, data + 16 * 50});
  if (row.damage == Damage::bit_rate) options.bit_rates.push_back({1, 0, data + 16 * 60});
  const std::string image = build_hfe(sectors, disk, options);

  BytesTrackSource file(image);
  HfeTrackSource hfe;
  Bytes refusal;
  ASSERT_TRUE(hfe.open(file, refusal)) << refusal;
  TrackImageReader reader;
  reader.open(hfe);
  ASSERT_TRUE(reader.first_data_field());
  const unsigned tracks = disk.tracks_per_side * disk.sides;
  const std::optional<BlockRun> second_side =
      second_side_blocks(tracks * spt, spt, {disk.tracks_per_side, disk.sides});
  reader.lay_out(tracks, spt, second_side);
  EXPECT_EQ(reader.double_stepped(), row.stored_as_80);
  SectorImageOrder where(tracks, reader.second_side());
  for (unsigned t = 0; t < tracks; ++t) {
    const TrackSectors& track = reader.read_track(t);
    const std::uint64_t block = where.blocks_of_track(t).block[0];
    for (unsigned s = 0; s < spt; ++s) {
      const SectorState expected = t == 1 ? want[s] : SectorState::good;
      ASSERT_EQ(track.state(s), expected) << "track " << t << " sector " << s;
      const std::string original = sectors.substr((block * spt + s) * kSector, kSector);
      if (expected == SectorState::good) {
        ASSERT_EQ(std::string(track.data(s), kSector), original) << "track " << t << " sector " << s;
      } else if (expected == SectorState::bad_data_check) {
        // Kept as read: the damage costs the bytes it lies in (a weak byte's cells, 16 or
        // 32, straddle at most three), the rest of the field in its place.
        std::size_t differ = 0;
        for (std::size_t k = 0; k < kSector; ++k) differ += track.data(s)[k] != original[k];
        EXPECT_LE(differ, 3u) << "track " << t << " sector " << s;
      }
    }
  }
}

constexpr HfeDisk kSssd{40, 1, 9};
constexpr HfeDisk kDssd{40, 2, 9};
constexpr HfeDisk kSsdd{40, 1, 18};
constexpr HfeDisk kDsdd{40, 2, 18};
constexpr HfeDisk kDsdd80{80, 2, 18};
constexpr HfeDisk kSssd80{80, 1, 9};

const Row kRows[] = {
    {"SssdVersion1", kSssd, 1, 0, Damage::none, 0},
    {"SssdVersion3", kSssd, 3, 0, Damage::none, 0},
    {"DssdVersion1", kDssd, 1, 0, Damage::none, 0},
    {"DssdVersion3", kDssd, 3, 0, Damage::none, 0},
    {"SsddVersion1", kSsdd, 1, 0, Damage::none, 0},
    {"SsddVersion3", kSsdd, 3, 0, Damage::none, 0},
    {"DsddVersion1", kDsdd, 1, 0, Damage::none, 0},
    {"DsddVersion3", kDsdd, 3, 0, Damage::none, 0},
    {"Dsdd80TracksVersion1", kDsdd80, 1, 0, Damage::none, 0},
    {"Sssd80TracksVersion3", kSssd80, 3, 0, Damage::none, 0},
    // A 40-track disk on 80 cylinders, each track twice: read from every other one.
    {"DssdStoredAs80", kDssd, 1, 0, Damage::none, 0, true},
    {"SsddStoredAs80Version3", kSsdd, 3, 0, Damage::none, 0, true},
    {"DsddDoubleStepHeader", kDsdd, 1, 0, Damage::none, 0, false, true},
    // Tracks that start an odd number of cells (FM: of HFE bits) into the stream.
    {"FmOneBitIn", kDssd, 1, 1, Damage::none, 0},
    {"FmSevenBitsIn", kSssd, 3, 7, Damage::none, 0},
    {"MfmOneCellIn", kSsdd, 1, 1, Damage::none, 0},
    {"MfmThirteenCellsIn", kDsdd, 3, 13, Damage::none, 0},
    // One flipped cell: the field it lies in, nothing else.
    {"FmFlipInDataField", kSssd, 1, 0, Damage::flip_data, 4},
    {"FmFlipInIdField", kDssd, 3, 5, Damage::flip_id, 2},
    {"MfmFlipInDataField", kDsdd, 1, 3, Damage::flip_data, 9},
    {"MfmFlipInIdField", kSsdd, 3, 0, Damage::flip_id, 17},
    // A track cut short inside a data field: that sector cut, the ones behind missing.
    {"FmCutTrack", kSssd, 1, 0, Damage::cut, 6},
    {"MfmCutTrack", kSsdd, 3, 0, Damage::cut, 11},
    // Weak bits in a data field; a skip opcode, which drops only junk.
    {"FmWeakBits", kSssd, 3, 0, Damage::weak, 3},
    {"MfmWeakBits", kDsdd, 3, 0, Damage::weak, 14},
    {"FmSkipOpcode", kDssd, 3, 0, Damage::skip, 1},
    {"MfmSkipOpcode", kSsdd, 3, 5, Damage::skip, 8},
    // A bit rate opcode that keeps the rate: nothing lost.
    {"FmBitRateOpcode", kSssd, 3, 0, Damage::bit_rate, 2},
    {"MfmBitRateOpcode", kDsdd, 3, 3, Damage::bit_rate, 7},
};

INSTANTIATE_TEST_SUITE_P(Hfe, HfeReadingTest, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

// Versions and encodings the tools do not read, each refused by name.
struct Refused {
  const char* name;
  unsigned version;
  std::optional<unsigned char> encoding;
  const char* refusal;
  std::optional<unsigned char> sides = std::nullopt;  // put into the header's byte 10
};

class HfeRefusedTest : public ::testing::TestWithParam<Refused> {};

TEST_P(HfeRefusedTest, IsRefusedByName) {
  const Refused& row = GetParam();
  const HfeDisk disk = kSssd;
  std::string image =
      build_hfe(hfe_disk_sectors(disk), disk, {.version = row.version, .encoding = row.encoding});
  if (row.sides) image[10] = static_cast<char>(*row.sides);
  BytesTrackSource file(image);
  HfeTrackSource hfe;
  Bytes refusal;
  EXPECT_FALSE(hfe.open(file, refusal));
  EXPECT_EQ(refusal, row.refusal);
}

const Refused kRefused[] = {
    {"Version2", 2, std::nullopt, "an HFE image of version 2"},
    {"AmigaMfm", 1, 1, "an HFE image of Amiga MFM encoding"},
    {"EmuFm", 3, 3, "an HFE image of EMU FM encoding"},
    {"UnknownEncoding", 1, 0xFF, "an HFE image of unknown encoding"},
    {"EncodingSeven", 1, 7, "an HFE image of encoding 7"},
    {"NoSide", 1, std::nullopt, "an HFE image of 0 sides", 0},
    {"ThreeSides", 3, std::nullopt, "an HFE image of 3 sides", 3},
};

INSTANTIATE_TEST_SUITE_P(Hfe, HfeRefusedTest, ::testing::ValuesIn(kRefused),
                         [](const auto& row) { return std::string(row.param.name); });

// A header whose encoding is the other one than the tracks hold (ISO FM for an MFM
// disk, ISO MFM for an FM one): the first track tells, and every sector is read.
TEST(HfeHeaderTest, TheFirstTrackTellsAnEncodingTheHeaderGetsWrong) {
  for (const HfeDisk& disk : {kSsdd, kSssd}) {
    const std::string sectors = hfe_disk_sectors(disk);
    const unsigned char wrong = disk.sectors_per_track > 9 ? 2 : 0;
    const std::string image = build_hfe(sectors, disk, {.encoding = wrong});
    BytesTrackSource file(image);
    HfeTrackSource hfe;
    Bytes refusal;
    ASSERT_TRUE(hfe.open(file, refusal));
    EXPECT_EQ(hfe.encoding(), disk.sectors_per_track > 9 ? Encoding::mfm : Encoding::fm);
    TrackImageReader reader;
    reader.open(hfe);
    ASSERT_TRUE(reader.first_data_field());
    reader.lay_out(disk.tracks_per_side, disk.sectors_per_track);
    for (unsigned t = 0; t < disk.tracks_per_side; ++t) {
      const TrackSectors& track = reader.read_track(t);
      ASSERT_FALSE(track.damaged()) << "track " << t;
      ASSERT_EQ(std::string(track.data(1), kSector),
                sectors.substr((t * disk.sectors_per_track + 1) * kSector, kSector));
    }
  }
}

// A first track with no good field in either encoding tells nothing: the header's
// encoding stands, and the tracks behind it are read in it.
TEST(HfeHeaderTest, AFirstTrackWithNoFieldLeavesTheHeadersEncoding) {
  for (const HfeDisk& disk : {kSsdd, kSssd}) {
    const std::string sectors = hfe_disk_sectors(disk);
    const std::string image = build_hfe(sectors, disk, {.cut = HfeCell{0, 0, 0}});
    BytesTrackSource file(image);
    HfeTrackSource hfe;
    Bytes refusal;
    ASSERT_TRUE(hfe.open(file, refusal)) << refusal;
    const bool mfm = disk.sectors_per_track > 9;
    EXPECT_EQ(hfe.encoding(), mfm ? Encoding::mfm : Encoding::fm);
    std::string track(hfe.track_length(), '\0');
    ASSERT_EQ(hfe.read_at(hfe.track_length(), track.data(), track.size()), track.size());
    const auto& fields = hfe.fields();
    ASSERT_EQ(fields.size(), 2u * disk.sectors_per_track);
    for (const DecodedField& field : fields) EXPECT_TRUE(field.good);
  }
}

// The reader takes the decoder's word on each field's check bytes: it is what the check
// bytes say, for fields a flipped cell damaged too; where no field begins, there is none.
TEST(HfeChecksTest, TheDecodersWordIsWhatTheCheckBytesSay) {
  for (const HfeDisk& disk : {kSsdd, kSssd}) {
    const std::string sectors = hfe_disk_sectors(disk);
    HfeOptions options;
    options.flips.push_back({1, 0, field_cell(sectors, disk, 2, false) + 16 + 5});
    options.flips.push_back({1, 0, field_cell(sectors, disk, 4, true) + 16 * 100 + 3});
    const std::string image = build_hfe(sectors, disk, options);
    BytesTrackSource file(image);
    HfeTrackSource hfe;
    Bytes refusal;
    ASSERT_TRUE(hfe.open(file, refusal)) << refusal;
    ASSERT_TRUE(hfe.knows_checks());
    const bool mfm = hfe.encoding() == Encoding::mfm;
    std::string track(hfe.track_length(), '\0');
    unsigned good = 0, bad = 0;
    for (std::uint64_t begin = 0; begin < 2; ++begin) {  // cylinders 0 and 1 of side 0
      ASSERT_EQ(hfe.read_at(begin * track.size(), track.data(), track.size()), track.size());
      for (const DecodedField& field : hfe.fields()) {
        const auto* record = reinterpret_cast<const unsigned char*>(track.data()) + field.offset;
        const std::size_t size = field.mark == kIdMark ? kIdFieldSize : kDataFieldSize;
        const std::uint16_t crc =
            crc16_ccitt(record, 1 + size, mfm ? crc16_after_mfm_sync() : kCrcStart);
        const bool matches = crc == ((record[1 + size] << 8) | record[2 + size]);
        ++(matches ? good : bad);
        EXPECT_EQ(hfe.check_known(begin * track.size() + field.offset), matches);
        EXPECT_EQ(hfe.check_known(begin * track.size() + field.offset + 1), std::nullopt);
      }
    }
    EXPECT_EQ(bad, 2u);
    EXPECT_EQ(good, 4u * disk.sectors_per_track - 2);
  }
}

TEST(HfeHeaderTest, ACutHeaderIsRefused) {
  const std::string image = build_hfe(hfe_disk_sectors(kSssd), kSssd).substr(0, 20);
  BytesTrackSource file(image);
  HfeTrackSource hfe;
  Bytes refusal;
  EXPECT_FALSE(hfe.open(file, refusal));
  EXPECT_EQ(refusal, "an HFE image cut short in its header");
}

}  // namespace
}  // namespace ti::testing
