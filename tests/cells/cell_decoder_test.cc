// SPDX-License-Identifier: MIT
// The cells of a TI track read back through the track reader: every sector found at any
// cell the track starts on, and damage to the cells costing only the sectors it touches.
#include "cells/cell_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cells/cell_coding.h"
#include "cells/track_encoder.h"
#include "disk/track_layout.h"
#include "disk/track_reader.h"
#include "tests/fixtures/sector_image_builder.h"
#include "tests/fixtures/memory_sources.h"

namespace ti {
namespace {

constexpr std::size_t kSector = 256;

TEST(CellCodingTest, MarksAndSyncBytesLackTheirClockBits) {
  TrackBytes track;
  track.put_mark(0xFE);
  track.put_mark(0xFB);
  track.put_mark(0xFC);
  track.put(0xFE);
  CellStream fm;
  encode_cells(track, Encoding::fm, fm);
  ASSERT_EQ(fm.size(), 64u);
  EXPECT_EQ(fm.window(0), 0xF57EF56FF77AFFFEull);

  TrackBytes sync;
  sync.put(0x00);
  sync.put_mark(0xA1);
  sync.put_mark(0xA1);
  sync.put_mark(0xC2);
  CellStream mfm;
  encode_cells(sync, Encoding::mfm, mfm);
  EXPECT_EQ(mfm.window(0), 0xAAAA448944895224ull);
  EXPECT_EQ(data_bits(0x4489), 0xA1);
}

struct Damage {
  const char* name;
  Encoding encoding;
  std::size_t shift;  // cells in front of the track
  // Which field of which sector (in the order of the track) loses a cell: 0 none, 1 its
  // ID field, 2 its data field; and a flip (else the cell is dropped, the rest slipping).
  int field;
  unsigned place;
  bool flip;
  std::size_t cut_cells;  // cells taken off the track's end
  // The sectors hurt and how.
  std::vector<std::pair<unsigned, SectorState>> hurt;
};

class CellDecoderTest : public ::testing::TestWithParam<Damage> {};

TEST_P(CellDecoderTest, CostsOnlyTheSectorsTheDamageTouches) {
  const Damage& d = GetParam();
  const bool fm = d.encoding == Encoding::fm;
  const unsigned spt = fm ? 9 : 18;
  const std::string sectors = testing::pattern_data(spt * kSector, 11);
  TrackPlace place{d.encoding, 3, 1, spt};
  TrackBytes track;
  encode_ti_track(place, sectors.data(), fm ? kHfeFmTrackBytes : kHfeMfmTrackBytes, track);
  std::vector<unsigned> order(spt);
  ti_sector_order(place, order.data());

  CellStream cells;
  for (std::size_t k = 0; k < d.shift; ++k) cells.push_bits(k % 3 == 0 ? 1 : 0, 1);
  CellStream whole;
  encode_cells(track, d.encoding, whole);
  // The cell where the damaged field's sector begins: found by decoding the whole track.
  CellDecoder decoder;
  std::string out(fm ? kFmTrackLength : kMfmTrackLength, '\0');
  decoder.decode(whole, d.encoding, out.data(), out.size());
  ASSERT_EQ(decoder.fields().size(), 2u * spt);
  std::size_t hit = whole.size();
  if (d.field != 0) hit = decoder.fields()[2 * d.place + (d.field - 1)].cell + 16 + 5;
  for (std::size_t i = 0; i + d.cut_cells < whole.size(); ++i) {
    if (i == hit && !d.flip) continue;
    cells.push_bits(whole.cell(i) != (i == hit) ? 1 : 0, 1);
  }

  decoder.decode(cells, d.encoding, out.data(), out.size());
  BytesTrackSource source(out);
  TrackImageReader reader;
  reader.open(source);
  reader.lay_out(1, spt);
  const TrackSectors& read = reader.read_track(0);
  for (unsigned s = 0; s < spt; ++s) {
    SectorState want = SectorState::good;
    for (auto [p, state] : d.hurt)
      if (order[p] == s) want = state;
    EXPECT_EQ(read.state(s), want) << "sector " << s;
    if (want == SectorState::good) {
      EXPECT_EQ(std::string(read.data(s), kSector), sectors.substr(s * kSector, kSector))
          << "sector " << s;
    }
  }
}

const Damage kDamages[] = {
    {"FmWhole", Encoding::fm, 0, 0, 0, true, 0, {}},
    {"FmOneCellIn", Encoding::fm, 1, 0, 0, true, 0, {}},
    {"FmThirteenCellsIn", Encoding::fm, 13, 0, 0, true, 0, {}},
    {"MfmWhole", Encoding::mfm, 0, 0, 0, true, 0, {}},
    {"MfmOneCellIn", Encoding::mfm, 1, 0, 0, true, 0, {}},
    {"MfmSevenCellsIn", Encoding::mfm, 7, 0, 0, true, 0, {}},
    {"FmFlipInData", Encoding::fm, 3, 2, 4, true, 0, {{4, SectorState::bad_data_check}}},
    {"FmFlipInId", Encoding::fm, 0, 1, 2, true, 0, {{2, SectorState::bad_id_check}}},
    {"FmDroppedCellInData", Encoding::fm, 5, 2, 0, false, 0, {{0, SectorState::bad_data_check}}},
    {"MfmFlipInData", Encoding::mfm, 1, 2, 9, true, 0, {{9, SectorState::bad_data_check}}},
    {"MfmFlipInId", Encoding::mfm, 0, 1, 17, true, 0, {{17, SectorState::bad_id_check}}},
    {"MfmDroppedCellInData", Encoding::mfm, 2, 2, 5, false, 0, {{5, SectorState::bad_data_check}}},
    // The last data field cut short by the end of the cells: found cut short.
    {"FmCutInLastData", Encoding::fm, 0, 0, 0, true, 16 * (45 + 103 + 100), {{8, SectorState::cut_short}}},
    {"MfmCutInLastData", Encoding::mfm, 0, 0, 0, true, 16 * (24 + 68 + 100), {{17, SectorState::cut_short}}},
};

INSTANTIATE_TEST_SUITE_P(Cells, CellDecoderTest, ::testing::ValuesIn(kDamages),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ti
