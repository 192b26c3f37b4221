// SPDX-License-Identifier: MIT
#include "formats/hfe_header.h"

#include <string>

namespace ti {
namespace {

// The cast keeps a byte of 0x80 or more from turning negative where char is signed; the caller
// must have checked the length.
unsigned byte_at(BytesView bytes, int at) { return static_cast<unsigned char>(bytes[static_cast<std::size_t>(at)]); }
unsigned word_at(BytesView bytes, int at) { return byte_at(bytes, at) | (byte_at(bytes, at + 1) << 8); }

// Null for a code without a name makes read_hfe_header put the number in its refusal, so code 7
// reads "encoding 7".
const char* encoding_name(unsigned code) {
  switch (code) {
    case hfe::amiga_mfm: return "Amiga MFM";
    case hfe::emu_fm: return "EMU FM";
    case 0xFF: return "unknown";
  }
  return nullptr;
}

}  // namespace

bool has_hfe_signature(BytesView start) {
  return start.substr(0, kHfeV1Signature.size()) == kHfeV1Signature ||
         start.substr(0, kHfeV3Signature.size()) == kHfeV3Signature;
}

std::optional<HfeHeader> read_hfe_header(BytesView block, Bytes& refusal) {
  // 22 bytes, which covers each field read below, so the length is tested just once.
  constexpr int kUsed = hfe::single_step + 1;
  if (block.size() < static_cast<std::size_t>(kUsed)) {
    refusal = "an HFE image cut short in its header";
    return std::nullopt;
  }
  HfeHeader header;
  // Anything but the version 3 signature counts as version 1 here; has_hfe_signature is the test
  // that tells other files apart.
  header.version = block.substr(0, kHfeV3Signature.size()) == kHfeV3Signature ? 3 : 1;
  if (header.version == 1 && byte_at(block, hfe::revision) != 0) {
    refusal = "an HFE image of version 2";
    return std::nullopt;
  }
  const unsigned code = byte_at(block, hfe::encoding);
  if (code == hfe::iso_mfm) {
    header.encoding = Encoding::mfm;
  } else if (code == hfe::iso_fm) {
    header.encoding = Encoding::fm;
  } else {
    const char* name = encoding_name(code);
    refusal = name ? "an HFE image of " + std::string(name) + " encoding"
                   : "an HFE image of encoding " + std::to_string(code);
    return std::nullopt;
  }
  header.tracks = byte_at(block, hfe::tracks);
  header.sides = byte_at(block, hfe::sides);
  header.bit_rate = word_at(block, hfe::bit_rate);
  // Blocks to bytes, widened to 64 bits first: an entry of 1 gives 512.
  header.track_list = std::uint64_t{word_at(block, hfe::track_list)} * kHfeBlock;
  // Track counts pass unchecked, even 0, which HfeTrackSource::open allows for.
  if (header.sides < 1 || header.sides > 2) {
    refusal = "an HFE image of " + std::to_string(header.sides) + " sides";
    return std::nullopt;
  }
  return header;
}

}  // namespace ti
