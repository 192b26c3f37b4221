// SPDX-License-Identifier: MIT
#pragma once
// The header of an HFE image, the format of the HxC floppy emulators and of Gotek
// drives with HxC or FlashFloppy firmware. Integers are little-endian.
//
//   0   signature "HXCPICFE" (version 1; of revision 1 it is version 2, another layout)
//       or "HXCHFEV3" (version 3: opcodes inside the cells, see hfe_track_source.h)
//   8   revision                    9   tracks (cylinders)      10  sides (1 or 2)
//   11  encoding: 0 ISO MFM, 1 Amiga MFM, 2 ISO FM, 3 EMU FM, 0xFF unknown
//   12  bit rate in kbit/s (u16)   14  rpm (u16, 0 here)       16  interface mode
//   17  (unused, 1 here)           18  offset of the track list in 512-byte blocks (u16)
//   20  write allowed (0xFF)       21  single step (0xFF; 0 double step)
//   22  alternate encodings of track 0 of each side (0xFF: none); the rest 0xFF
//
// The track list, one entry a cylinder: {u16 offset in 512-byte blocks, u16 length in
// bytes of both sides together}. A track's data stands in 512-byte blocks, the first 256
// bytes of each for side 0, the next 256 for side 1; within a byte the cells run from
// the least significant bit, a 1 a flux change. The HFE bit rate counts cells of half
// the data rate's cell: an MFM cell (250 kbit/s of data) is one HFE bit, an FM cell
// (125 kbit/s) two, 1 as 01 and 0 as 00.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/bytes.h"
#include "cells/cell_coding.h"

namespace ti {

inline constexpr std::size_t kHfeBlock = 512;
inline constexpr std::size_t kHfeHalfBlock = 256;  // of one side
inline constexpr std::string_view kHfeV1Signature = "HXCPICFE";
inline constexpr std::string_view kHfeV3Signature = "HXCHFEV3";

namespace hfe {
inline constexpr int revision = 8;
inline constexpr int tracks = 9;
inline constexpr int sides = 10;
inline constexpr int encoding = 11;
inline constexpr int bit_rate = 12;
inline constexpr int rpm = 14;
inline constexpr int interface_mode = 16;
inline constexpr int unused = 17;
inline constexpr int track_list = 18;
inline constexpr int write_allowed = 20;
inline constexpr int single_step = 21;
inline constexpr int alternate_encodings = 22;

inline constexpr unsigned char iso_mfm = 0;
inline constexpr unsigned char amiga_mfm = 1;
inline constexpr unsigned char iso_fm = 2;
inline constexpr unsigned char emu_fm = 3;
inline constexpr unsigned generic_shugart_dd = 7;
inline constexpr unsigned ti_bit_rate = 250;  // kbit/s: FM and MFM of a TI drive alike

// HFE stores a track's cells least significant bit first: each byte's bits reversed, to
// and from the cell streams, whose first cell is the top bit.
constexpr std::array<unsigned char, 256> make_reversed_bits() {
  std::array<unsigned char, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned r = 0;
    for (int b = 0; b < 8; ++b) r |= ((v >> b) & 1u) << (7 - b);
    table[v] = static_cast<unsigned char>(r);
  }
  return table;
}
inline constexpr std::array<unsigned char, 256> reversed_bits = make_reversed_bits();
}  // namespace hfe

// What an HFE header says, when the tools read it.
struct HfeHeader {
  unsigned version = 1;  // 1 or 3
  unsigned tracks = 0;
  unsigned sides = 0;
  Encoding encoding = Encoding::fm;
  unsigned bit_rate = hfe::ti_bit_rate;
  std::uint64_t track_list = 0;  // its offset in bytes
};

// Whether bytes (at least 8) start with either signature.
bool has_hfe_signature(BytesView start);

// Reads the header from its first 512 bytes (fewer: cut short). Returns the header, or
// none with `refusal` saying why it is not read: "an HFE image of version 2", "an HFE
// image of Amiga MFM encoding", "an HFE image cut short in its header".
std::optional<HfeHeader> read_hfe_header(BytesView block, Bytes& refusal);

}  // namespace ti
