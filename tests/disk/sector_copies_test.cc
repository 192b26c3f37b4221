// SPDX-License-Identifier: MIT
// The weighing of a sector's copies, as every source of copies uses it (the tracks of a
// track image, the revolutions of a flux capture): each case offers copies of sector 0
// in order and names the copy kept and the state it leaves.
#include "disk/sector_copies.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace ti {
namespace {

constexpr std::size_t kSector = SectorCopies::kSectorBytes;

// A copy as a case gives it: which bytes ('a', 'b', ... repeated; 0: no data field),
// its checks and where it came from.
struct Offer {
  char bytes;
  Check id = Check::good;
  Check data = Check::good;
  std::uint64_t source = 0;
  bool cut = false;
};

struct CopiesCase {
  const char* name;
  std::vector<Offer> offers;
  char kept;  // the bytes kept (0: zeros)
  SectorState state;
};

void PrintTo(const CopiesCase& c, std::ostream* os) { *os << c.name; }

const CopiesCase kCases[] = {
    {"None", {}, 0, SectorState::no_id_field},
    {"OneGood", {{'a'}}, 'a', SectorState::good},
    {"IdFieldWithoutData", {{0}}, 0, SectorState::no_data_field},
    {"TwinsAlike", {{'a', Check::none, Check::none, 0}, {'a', Check::none, Check::none, 1}}, 'a',
     SectorState::good},
    {"UncheckedTwinsDiffer",
     {{'a', Check::none, Check::none, 0}, {'b', Check::none, Check::none, 1}}, 'b',
     SectorState::copies_differ},
    {"GoodTwinsDifferTheLaterKept", {{'a', Check::good, Check::good, 0}, {'b', Check::good, Check::good, 1}},
     'b', SectorState::good},
    {"DamagedFirstGoodTwin", {{'a', Check::good, Check::bad, 0}, {'b', Check::good, Check::good, 1}},
     'b', SectorState::twin_kept},
    {"GoodFirstDamagedTwin", {{'a', Check::good, Check::good, 0}, {'b', Check::good, Check::bad, 1}},
     'a', SectorState::twin_kept},
    {"CheckedWinsOverUnchecked",
     {{'a', Check::good, Check::good, 0}, {'b', Check::none, Check::none, 1}}, 'a',
     SectorState::good},
    {"UncheckedWinsOverDamaged",
     {{'a', Check::bad, Check::good, 0}, {'b', Check::none, Check::none, 1}}, 'b',
     SectorState::twin_kept},
    // No copy is good: the one that reads best, an intact ID field first.
    {"BothDamagedTheIntactIdFieldKept",
     {{'a', Check::good, Check::bad, 0}, {'b', Check::bad, Check::good, 1}}, 'a',
     SectorState::bad_data_check},
    {"BothDamagedTheWholeFieldKept",
     {{'a', Check::good, Check::bad, 0}, {'b', Check::good, Check::bad, 1, true}}, 'a',
     SectorState::bad_data_check},
    {"BothDamagedAlikeTheLaterKept",
     {{'a', Check::good, Check::bad, 0}, {'b', Check::good, Check::bad, 1}}, 'b',
     SectorState::bad_data_check},
    {"DataFieldWinsOverAnIdFieldAlone", {{'a', Check::good, Check::bad, 0}, {0, Check::good, Check::bad, 1}},
     'a', SectorState::bad_data_check},
    // Twice in one recording: named as such; a worse copy in another recording is not.
    {"TwiceInOneRecording", {{'a'}, {'b'}}, 'b', SectorState::twice},
    {"TwiceInTheLosingRecording",
     {{'a', Check::bad, Check::bad, 0}, {'c', Check::bad, Check::bad, 0}, {'b', Check::good, Check::good, 1}},
     'b', SectorState::twin_kept},
};

class SectorCopiesTest : public ::testing::TestWithParam<CopiesCase> {};

TEST_P(SectorCopiesTest, KeepTheBestCopy) {
  const CopiesCase& c = GetParam();
  for (bool own : {false, true}) {
    // Every copy's bytes in a buffer of their own, reused for the next one when the
    // weigher keeps its own.
    std::vector<std::string> buffers;
    buffers.reserve(c.offers.size());
    std::string shared;
    SectorCopies copies;
    copies.start(2, own);
    for (const Offer& offer : c.offers) {
      SectorCopy copy;
      std::string* bytes = own ? &shared : &buffers.emplace_back();
      *bytes = std::string(kSector, offer.bytes);
      copy.data = offer.bytes ? bytes->data() : nullptr;
      copy.id_check = offer.id;
      copy.data_check = offer.data;
      copy.source = offer.source;
      copy.cut = offer.cut;
      copies.offer(0, copy);
      if (own) shared.assign(kSector, 'z');  // the caller's buffer, reused
    }
    EXPECT_EQ(std::string(copies.data(0), kSector), std::string(kSector, c.kept)) << own;
    EXPECT_EQ(copies.state(0), c.state) << own;
    EXPECT_EQ(copies.state(1), SectorState::no_id_field);
  }
}

INSTANTIATE_TEST_SUITE_P(Copies, SectorCopiesTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ti
