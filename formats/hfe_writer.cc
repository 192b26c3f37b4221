// SPDX-License-Identifier: MIT
#include "formats/hfe_writer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "cells/cell_stream.h"
#include "cells/track_encoder.h"
#include "formats/hfe_header.h"

namespace ti {
namespace {

constexpr std::size_t kEntrySize = 4;
constexpr unsigned char kUnset = 0xFF;
constexpr unsigned char kUnusedByte = 1;  // as the HxC software writes it

void put_word(std::vector<char>& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// The HFE bits of eight cells (the first in the top bit), least significant first: one
// byte of MFM, two of FM, each FM cell two bits (1 as 01).
constexpr const std::array<unsigned char, 256>& kReversed = hfe::reversed_bits;

// Four FM cells (the top nibble first) as one byte of HFE bits.
constexpr std::array<unsigned char, 16> make_doubled() {
  std::array<unsigned char, 16> table{};
  for (unsigned v = 0; v < 16; ++v) {
    unsigned r = 0;
    for (int cell = 0; cell < 4; ++cell)
      if ((v >> (3 - cell)) & 1u) r |= 1u << (2 * cell + 1);
    table[v] = static_cast<unsigned char>(r);
  }
  return table;
}
constexpr std::array<unsigned char, 16> kDoubled = make_doubled();

// The bytes of one side's cells in the file's order.
void hfe_bytes(const CellStream& cells, Encoding encoding, std::vector<unsigned char>& out) {
  out.clear();
  for (std::size_t i = 0; i < cells.size(); i += 8) {
    const auto v = static_cast<unsigned char>(cells.window(i) >> 56);
    if (encoding == Encoding::mfm) {
      out.push_back(kReversed[v]);
    } else {
      out.push_back(kDoubled[v >> 4]);
      out.push_back(kDoubled[v & 0x0F]);
    }
  }
}

// The bytes of one side's track in the file: the TI track's bytes, four HFE bytes each
// in FM, two in MFM, at least the usual length.
std::size_t side_length_of(const DiskGeometry& geometry) {
  const bool fm = geometry.encoding == Encoding::fm;
  const std::size_t track_bytes = fm ? kHfeFmTrackBytes : kHfeMfmTrackBytes;
  TrackBytes track;
  TrackPlace place{geometry.encoding, 0, 0, geometry.sectors_per_track};
  std::vector<char> zeros(std::size_t{geometry.sectors_per_track} * kDataFieldSize);
  encode_ti_track(place, zeros.data(), track_bytes, track);
  return std::max(track_bytes, track.size()) * (fm ? 4 : 2);
}

}  // namespace

bool fits_in_hfe(const DiskGeometry& geometry) {
  constexpr std::size_t kMostLength = 0xFFFF;  // the track list's u16, both sides
  return 2 * side_length_of(geometry) <= kMostLength;
}

void write_hfe(const DiskGeometry& geometry, DiskSectors& sectors, ImageSink& sink) {
  const bool fm = geometry.encoding == Encoding::fm;
  const unsigned cylinders = geometry.tracks_per_side;
  const std::size_t hfe_per_byte = fm ? 4 : 2;  // HFE bytes a track byte takes

  TrackBytes track;
  CellStream cells;
  std::vector<unsigned char> side_bytes;
  const std::size_t side_length = side_length_of(geometry);
  auto encode = [&](unsigned cylinder, unsigned side, std::size_t length) {
    TrackPlace place{geometry.encoding, cylinder, side, geometry.sectors_per_track};
    encode_ti_track(place, sectors.track(sector_image_track(geometry, cylinder, side)),
                    length, track);
    cells.clear();
    encode_cells(track, geometry.encoding, cells);
    hfe_bytes(cells, geometry.encoding, side_bytes);
  };
  const std::size_t blocks = (side_length + kHfeHalfBlock - 1) / kHfeHalfBlock;
  const std::size_t list_blocks = (cylinders * kEntrySize + kHfeBlock - 1) / kHfeBlock;

  std::vector<char> header(kHfeBlock, static_cast<char>(kUnset));
  std::copy(kHfeV1Signature.begin(), kHfeV1Signature.end(), header.begin());
  header[hfe::revision] = 0;
  header[hfe::tracks] = static_cast<char>(cylinders);
  header[hfe::sides] = static_cast<char>(geometry.sides);
  header[hfe::encoding] = static_cast<char>(fm ? hfe::iso_fm : hfe::iso_mfm);
  put_word(header, hfe::bit_rate, hfe::ti_bit_rate);
  put_word(header, hfe::rpm, 0);
  header[hfe::interface_mode] = static_cast<char>(hfe::generic_shugart_dd);
  header[hfe::unused] = static_cast<char>(kUnusedByte);
  put_word(header, hfe::track_list, 1);
  sink.write(header.data(), header.size());

  std::vector<char> list(list_blocks * kHfeBlock, static_cast<char>(kUnset));
  for (unsigned c = 0; c < cylinders; ++c) {
    put_word(list, c * kEntrySize, static_cast<unsigned>(1 + list_blocks + c * blocks));
    put_word(list, c * kEntrySize + 2, static_cast<unsigned>(2 * side_length));
  }
  sink.write(list.data(), list.size());

  // The track's bytes fill its blocks to the end, the gap running on past its length.
  const std::size_t filled = blocks * kHfeHalfBlock / hfe_per_byte;
  std::vector<char> cylinder_bytes(blocks * kHfeBlock);
  for (unsigned c = 0; c < cylinders; ++c) {
    std::fill(cylinder_bytes.begin(), cylinder_bytes.end(), 0);
    for (unsigned side = 0; side < geometry.sides; ++side) {
      encode(c, side, filled);
      for (std::size_t i = 0; i < side_bytes.size() && i < blocks * kHfeHalfBlock; ++i)
        cylinder_bytes[(i / kHfeHalfBlock) * kHfeBlock + side * kHfeHalfBlock + i % kHfeHalfBlock] =
            static_cast<char>(side_bytes[i]);
    }
    sink.write(cylinder_bytes.data(), cylinder_bytes.size());
  }
}

}  // namespace ti
