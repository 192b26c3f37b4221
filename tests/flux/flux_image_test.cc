// SPDX-License-Identifier: MIT
// The SCP and MFI readers on images written by the fixtures and then broken: the flux of
// each track as the image holds it, a track the image does not hold whole read as one
// without flux, a header that is not the format's refused with error 5.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/run_time_error.h"
#include "disk/track_reader.h"
#include "flux/flux_image.h"
#include "flux/mfi_image.h"
#include "flux/scp_image.h"
#include "tests/fixtures/flux_image_writer.h"
#include "tests/fixtures/memory_sources.h"

namespace ti::testing {
namespace {

void put_32(std::string& image, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(v >> (8 * i));
}
std::uint32_t get_32(const std::string& image, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(image[at + i]);
  return v;
}

// Two revolutions of cylinder 0, side 0; one of cylinder 1, side 1.
std::string two_track_scp(const ScpLayout& layout = {}) {
  return scp_image(layout, {{0, {{100, 80, 0x10005}, {120, 60}}}, {3, {{90, 95}, {70}}}});
}

struct ScpCase {
  const char* name;
  std::function<void(std::string&)> damage;
  std::vector<std::uint32_t> cylinder_0;  // all turns together
  std::vector<std::size_t> turn_ends;
};
void PrintTo(const ScpCase& c, std::ostream* os) { *os << c.name; }

// The offset of track 0's block and of its revolution table.
std::size_t track_0(const std::string& image) { return get_32(image, 0x10); }

const std::vector<ScpCase> kScpCases = {
    {"AsWritten", nullptr, {100, 80, 0x10005, 120, 60}, {3, 5}},
    {"BlockPastTheEnd",
     [](std::string& i) { put_32(i, 0x10, static_cast<std::uint32_t>(i.size() + 10)); }, {}, {}},
    {"BlockWithoutItsName", [](std::string& i) { i[track_0(i)] = 'X'; }, {}, {}},
    // The second revolution claims more values than the image holds: the first is kept.
    {"RevolutionPastTheEnd", [](std::string& i) { put_32(i, track_0(i) + 4 + 12 + 4, 1u << 30); },
     {100, 80, 0x10005}, {3}},
    {"RevolutionOffsetPastTheEnd",
     [](std::string& i) { put_32(i, track_0(i) + 4 + 8, 0xFFFFFFF0u); }, {}, {}},
    // Zeros at the end of a revolution carry into the next one, the turns being one
    // stream.
    {"ZerosOnly",
     [](std::string& i) {
       const std::size_t data = track_0(i) + get_32(i, track_0(i) + 4 + 8);
       for (std::size_t k = 0; k < 8; ++k) i[data + k] = 0;
     },
     {0x40000 + 120, 60}, {0, 2}},
};

class ScpTrackTest : public ::testing::TestWithParam<ScpCase> {};

TEST_P(ScpTrackTest, ReadsWhatTheImageHolds) {
  std::string image = two_track_scp();
  if (GetParam().damage) GetParam().damage(image);
  BytesTrackSource source(image);
  ScpImage scp(source);
  FluxTrack track;
  scp.read_track(0, 0, track);
  EXPECT_EQ(track.intervals, GetParam().cylinder_0);
  EXPECT_EQ(track.turn_ends, GetParam().turn_ends);
  scp.read_track(1, 1, track);
  EXPECT_EQ(track.intervals, (std::vector<std::uint32_t>{90, 95, 70}));
}

INSTANTIATE_TEST_SUITE_P(Images, ScpTrackTest, ::testing::ValuesIn(kScpCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ScpImageTest, TicksFollowTheResolution) {
  const std::string image = two_track_scp({.resolution = 3});
  BytesTrackSource source(image);
  ScpImage scp(source);
  FluxTrack track;
  scp.read_track(0, 0, track);
  EXPECT_DOUBLE_EQ(track.tick_ns, 100.0);
  EXPECT_DOUBLE_EQ(track.turn_ticks, (100 + 80 + 0x10005 + 120 + 60) / 2.0);
}

// As many revolutions as the format allows.
TEST(ScpImageTest, ReadsThirtyTwoRevolutions) {
  const std::vector<std::vector<std::uint32_t>> turns(32, {100, 200});
  const std::string image = scp_image({}, {{0, turns}});
  BytesTrackSource source(image);
  ScpImage scp(source);
  FluxTrack track;
  scp.read_track(0, 0, track);
  EXPECT_EQ(track.intervals.size(), 64u);
  ASSERT_EQ(track.turn_ends.size(), 32u);
  EXPECT_EQ(track.turn_ends.back(), 64u);
}

struct NumberingCase {
  const char* name;
  unsigned heads;                // the header's field
  std::vector<unsigned> numbers;  // of the track entries used
  std::vector<std::pair<unsigned, unsigned>> tracks;  // cylinder, head found there
  unsigned cylinders;
};
void PrintTo(const NumberingCase& c, std::ostream* os) { *os << c.name; }

const std::vector<NumberingCase> kNumberings = {
    {"BothSides", 0, {0, 1, 2, 3}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, 2},
    {"SideZeroAsGreaseweazleNumbersIt", 1, {0, 2, 4}, {{0, 0}, {1, 0}, {2, 0}}, 3},
    {"SideOneAsGreaseweazleNumbersIt", 2, {1, 3}, {{0, 1}, {1, 1}}, 2},
    {"SideZeroOneAfterTheOther", 1, {0, 1, 2}, {{0, 0}, {1, 0}, {2, 0}}, 3},
    {"SideOneOneAfterTheOther", 2, {0, 1, 2}, {{0, 1}, {1, 1}, {2, 1}}, 3},
};

class ScpNumberingTest : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(ScpNumberingTest, FindsEachTrack) {
  const NumberingCase& c = GetParam();
  std::vector<ScpTrack> tracks;
  for (unsigned n : c.numbers) tracks.push_back({n, {{1000 + n}}});
  const std::string image = scp_image({.heads = c.heads}, tracks);
  BytesTrackSource source(image);
  ScpImage scp(source);
  unsigned present = 0;
  for (unsigned cyl = 0; cyl < 4; ++cyl)
    for (unsigned head = 0; head < 2; ++head) present += scp.has_track(cyl, head);
  EXPECT_EQ(present, c.tracks.size());
  EXPECT_EQ(scp.cylinders(), c.cylinders);
  for (std::size_t i = 0; i < c.tracks.size(); ++i) {
    FluxTrack track;
    scp.read_track(c.tracks[i].first, c.tracks[i].second, track);
    EXPECT_EQ(track.intervals, std::vector<std::uint32_t>{1000 + c.numbers[i]}) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, ScpNumberingTest, ::testing::ValuesIn(kNumberings),
                         [](const auto& row) { return std::string(row.param.name); });

// A trailing rule: what the reader refuses, with error 5 and its cause.
struct RefusedCase {
  const char* name;
  std::function<std::string()> image;
  const char* cause;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

std::string mfi_of(unsigned cylinders, unsigned heads) {
  return mfi_image(cylinders, heads, {{0, 0, {2000, 4000}}});
}

const std::vector<RefusedCase> kRefused = {
    {"ScpHeaderCut", [] { return std::string("SCP\x19\0\x03", 6); }, "the SCP image's header is cut short"},
    {"ScpNoRevolutions",
     [] {
       std::string i = two_track_scp();
       i[5] = 0;
       return i;
     },
     "the SCP image's count of revolutions is not 1 to 32"},
    {"ScpEightBitValues",
     [] {
       std::string i = two_track_scp();
       i[9] = 8;
       return i;
     },
     "the SCP image's flux values are not 16 bits wide"},
    {"MfiHeaderCut", [] { return mfi_of(2, 1).substr(0, 20); }, "the MFI image's header is cut short"},
    {"MfiThreeHeads", [] { return mfi_of(2, 3); },
     "the MFI image's count of cylinders or heads is out of range"},
    // Two bits: whole, half and quarter steps; the fourth value names none.
    {"MfiResolutionBeyondQuarterSteps",
     [] {
       std::string i = mfi_of(2, 1);
       put_32(i, 16, (3u << 30) | 2);
       return i;
     },
     "the MFI image's count of cylinders or heads is out of range"},
    {"MfiMoreCylindersThanADriveSteps", [] { return mfi_of(101, 1); },
     "the MFI image's count of cylinders or heads is out of range"},
    {"MfiTableCut", [] { return mfi_of(40, 2).substr(0, 100); }, "the MFI image's track table is cut short"},
};

class RefusedImageTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedImageTest, SaysWhy) {
  const std::string image = GetParam().image();
  BytesTrackSource source(image);
  try {
    open_flux_image(source, flux_format(image));
    FAIL() << "opened";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number(), err::illegal_function_call);
    EXPECT_EQ(e.context().cause, GetParam().cause);
  }
}

INSTANTIATE_TEST_SUITE_P(Headers, RefusedImageTest, ::testing::ValuesIn(kRefused),
                         [](const auto& row) { return std::string(row.param.name); });

constexpr std::uint32_t kNoFlux = 1u << 28;   // the start of a stretch without flux
constexpr std::uint32_t kDamaged = 2u << 28;  // the start of a damaged stretch
constexpr std::uint32_t kZoneEnd = 3u << 28;  // its end

struct MfiCase {
  const char* name;
  std::vector<std::uint32_t> values;
  std::function<void(std::string&)> damage;
  std::vector<std::uint32_t> intervals;
};
void PrintTo(const MfiCase& c, std::ostream* os) { *os << c.name; }

// The entry of cylinder 0, head 0 (the first of the table).
constexpr std::size_t kEntry = 32;

const std::vector<MfiCase> kMfiCases = {
    {"Transitions", {2000, 4000, 4000}, nullptr, {2000, 4000, 4000}},
    // The time of a stretch without flux or a damaged one goes into the next interval;
    // what lies inside it is no transition.
    {"StretchWithoutFlux", {2000, kNoFlux | 1000, 500, kZoneEnd | 500, 4000}, nullptr, {2000, 6000}},
    {"DamagedStretch", {2000, kDamaged | 4000, kZoneEnd | 4000, 2000}, nullptr, {2000, 10000}},
    {"TransitionInsideADamagedStretch", {2000, kDamaged | 1000, 500, kZoneEnd | 500, 4000}, nullptr,
     {2000, 6000}},
    // A transition at no time after the one before is the same transition.
    {"TransitionOfNoTime", {2000, 0, 4000}, nullptr, {2000, 4000}},
    // Stretches that add up beyond 32 bits: the interval held at its most.
    {"StretchesBeyondThirtyTwoBits",
     [] {
       std::vector<std::uint32_t> v{2000};
       v.insert(v.end(), 17, kNoFlux | 0x0FFFFFFF);
       v.insert(v.end(), {kZoneEnd, 4000});
       return v;
     }(),
     nullptr, {2000, 0xFFFFFFFFu}},
    {"CompressedCutShort", {2000, 4000}, [](std::string& i) { i.resize(i.size() - 3); }, {}},
    {"SizeNotWholeValues", {2000, 4000}, [](std::string& i) { put_32(i, kEntry + 8, 7); }, {}},
    {"SizeBeyondWhatATrackHolds", {2000, 4000},
     [](std::string& i) { put_32(i, kEntry + 8, 0x7FFFFFFC); }, {}},
    {"SizeLargerThanTheData", {2000, 4000}, [](std::string& i) { put_32(i, kEntry + 8, 12); }, {}},
    {"OffsetPastTheEnd", {2000, 4000}, [](std::string& i) { put_32(i, kEntry, 0xFFFFFF00u); }, {}},
    {"Unformatted", {2000, 4000}, [](std::string& i) { put_32(i, kEntry + 4, 0); }, {}},
};

class MfiTrackTest : public ::testing::TestWithParam<MfiCase> {};

TEST_P(MfiTrackTest, ReadsWhatTheImageHolds) {
  std::string image = mfi_image(2, 1, {{0, 0, GetParam().values}});
  if (GetParam().damage) GetParam().damage(image);
  BytesTrackSource source(image);
  MfiImage mfi(source);
  FluxTrack track;
  mfi.read_track(0, 0, track);
  EXPECT_EQ(track.intervals, GetParam().intervals);
  mfi.read_track(1, 0, track);  // never written: unformatted
  EXPECT_TRUE(track.empty());
}

INSTANTIATE_TEST_SUITE_P(Images, MfiTrackTest, ::testing::ValuesIn(kMfiCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MfiImageTest, CylindersCountedInHalfStepsFindTheirWholeOnes) {
  std::string image = mfi_image(8, 1, {{2, 0, {1000}}, {4, 0, {2000}}});
  put_32(image, 16, (1u << 30) | 4);  // 4 cylinders in half steps: 8 entries
  BytesTrackSource source(image);
  MfiImage mfi(source);
  EXPECT_EQ(mfi.cylinders(), 4u);
  FluxTrack track;
  mfi.read_track(1, 0, track);
  EXPECT_EQ(track.intervals, std::vector<std::uint32_t>{1000});
  mfi.read_track(2, 0, track);
  EXPECT_EQ(track.intervals, std::vector<std::uint32_t>{2000});
}

// An entry that holds no values is no track, as MAME writes an unformatted one.
TEST(MfiImageTest, AnEntryOfNoValuesIsNoTrack) {
  std::string image = mfi_image(2, 1, {{0, 0, {2000, 4000}}, {1, 0, {}}});
  BytesTrackSource source(image);
  MfiImage mfi(source);
  EXPECT_TRUE(mfi.has_track(0, 0));
  EXPECT_FALSE(mfi.has_track(1, 0));
}

// Both heads in half steps: each whole cylinder's first half step, head by head.
TEST(MfiImageTest, HeadsOfCylindersInHalfStepsFindTheirWholeOnes) {
  // The writer's table counts entries as cylinder x heads + head: cylinder 2 is half
  // step 0 of cylinder 1.
  std::string image = mfi_image(8, 2, {{2, 1, {1000}}, {3, 0, {9000}}, {4, 0, {2000}}});
  put_32(image, 16, (1u << 30) | 4);
  BytesTrackSource source(image);
  MfiImage mfi(source);
  FluxTrack track;
  mfi.read_track(1, 1, track);
  EXPECT_EQ(track.intervals, std::vector<std::uint32_t>{1000});
  mfi.read_track(2, 0, track);
  EXPECT_EQ(track.intervals, std::vector<std::uint32_t>{2000});
  mfi.read_track(1, 0, track);
  EXPECT_TRUE(track.empty());
}

}  // namespace
}  // namespace ti::testing
