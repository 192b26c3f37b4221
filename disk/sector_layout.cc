// SPDX-License-Identifier: MIT
#include "disk/sector_layout.h"

#include <algorithm>
#include <bit>
#include <string>

namespace ti {
namespace {

// Decodes names, types and counts from the raw bytes of a volume block or file descriptor, keeping
// no state between calls. Numbers are read through byte_or_zero, so a record cut short gives zeros
// for the bytes it lacks. The printed type name builds on file_type, which alone ranks the flag
// bits.
constexpr int kBitsPerByte = 8;

}  // namespace

Bytes trimmed_name(BytesView field, std::size_t size) {
  BytesView name = field.substr(0, std::min(field.size(), size));
  std::size_t end = name.find_last_not_of(' ');
  // An empty field or one of blanks alone gives npos, and so an empty name.
  return Bytes(name.substr(0, end == BytesView::npos ? 0 : end + 1));
}

bool volume_check(BytesView mark) { return upper_ascii(mark) == "DSK"; }

FileType file_type(unsigned char status_flags) {
  // Tested first because it overrides the other type bits: 0x83 is a program, 0x82
  // internal_variable.
  if (status_flags & flag::program) return FileType::program;
  bool internal = status_flags & flag::internal;
  if (status_flags & flag::variable)
    return internal ? FileType::internal_variable : FileType::display_variable;
  return internal ? FileType::internal_fixed : FileType::display_fixed;
}

Bytes file_type_name(unsigned char status_flags, unsigned char record_length) {
  static constexpr BytesView kNames[] = {"PROGRAM", "DIS/FIX", "DIS/VAR", "INT/FIX", "INT/VAR"};
  FileType type = file_type(status_flags);
  // The enum value is the index, so kNames must keep the order of FileType.
  Bytes name(kNames[static_cast<int>(type)]);
  if (type != FileType::program) {
    name += ' ';
    name += std::to_string(record_length);
  }
  return name;
}

unsigned sectors_allocated(BytesView descriptor) {
  return big_endian_value(byte_or_zero(descriptor, fdr::sectors_allocated),
                          byte_or_zero(descriptor, fdr::sectors_allocated + 1));
}

unsigned level3_records(BytesView descriptor) {
  return big_endian_value(byte_or_zero(descriptor, fdr::record_count_high),
                          byte_or_zero(descriptor, fdr::record_count_low));
}

unsigned free_sectors(BytesView volume_block) {
  unsigned total = total_sectors(volume_block);
  unsigned mapped = std::min<unsigned>(total, vib::allocation_bitmap_size * kBitsPerByte);
  unsigned free = 0;
  for (unsigned sector = 0; sector < mapped; sector += kBitsPerByte) {
    std::size_t at = vib::allocation_bitmap + sector / kBitsPerByte;
    if (at >= volume_block.size()) break;
    unsigned bits = std::min<unsigned>(kBitsPerByte, mapped - sector);
    // The mask drops bits past the last mapped sector: with 45 sectors the final pass starts at
    // 40, bits is 5 and the mask 0x1F.
    unsigned in_use = static_cast<unsigned char>(volume_block[at]) & ((1u << bits) - 1);
    free += bits - static_cast<unsigned>(std::popcount(in_use));
  }
  return free;
}

}  // namespace ti
