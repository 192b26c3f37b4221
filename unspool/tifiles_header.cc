// SPDX-License-Identifier: MIT
#include "unspool/tifiles_header.h"

#include <algorithm>

#include "disk/sector_layout.h"
#include "unspool/file_header.h"

namespace ti {
namespace {

// The hex escape ends at the T, which is no hex digit, so these are eight bytes and reach just up
// to the sector count at 0x08.
constexpr BytesView kSignature = "\x07TIFILES";

namespace tifiles {
// Places in the header; the fdr constants are those in the descriptor, and copy_field takes one of
// each.
constexpr std::size_t sectors = 0x08;
constexpr std::size_t status_flags = 0x0A;
constexpr std::size_t records_per_sector = 0x0B;
constexpr std::size_t end_of_file_offset = 0x0C;
constexpr std::size_t record_length = 0x0D;
constexpr std::size_t level3_records = 0x0E;
constexpr std::size_t file_name = 0x10;
constexpr std::size_t extended = 0x1C;
constexpr std::size_t created = 0x1E;
constexpr std::size_t updated = 0x22;
}  // namespace tifiles

constexpr BytesView kExtendedMark = "\xFF\xFF";
constexpr char kNamePad = ' ';

// Copies count descriptor bytes from offset into the header at place, as far as the
// descriptor has them.
void copy_field(Bytes& header, std::size_t place, BytesView descriptor, int offset,
                std::size_t count) {
  auto from = static_cast<std::size_t>(offset);
  // substr throws for a start past the end, so a field wholly missing is skipped and keeps its
  // fill.
  if (from >= descriptor.size()) return;
  // Cut at the descriptor's end: of 21 bytes, the created field (bytes 20-23) gets one, and its
  // other three stay zero.
  BytesView field = descriptor.substr(from, count);
  // Overwrites without growing the header, so place + count must stay within its size; the
  // furthest field ends at 0x26.
  std::copy(field.begin(), field.end(), header.begin() + static_cast<std::ptrdiff_t>(place));
}

}  // namespace

Bytes tifiles_header(BytesView descriptor) {
  Bytes header(kFileHeaderSize, '\0');
  std::copy(kSignature.begin(), kSignature.end(), header.begin());
  copy_field(header, tifiles::sectors, descriptor, fdr::sectors_allocated, 2);
  copy_field(header, tifiles::status_flags, descriptor, fdr::status_flags, 1);
  copy_field(header, tifiles::records_per_sector, descriptor, fdr::records_per_sector, 1);
  copy_field(header, tifiles::end_of_file_offset, descriptor, fdr::end_of_file_offset, 1);
  copy_field(header, tifiles::record_length, descriptor, fdr::record_length, 1);
  // Low byte first in both places: the two bytes go over as they are.
  copy_field(header, tifiles::level3_records, descriptor, fdr::record_count_low, 2);
  // Blanks first, then the name over them: a descriptor of 4 bytes leaves four characters and six
  // blanks, not zeros.
  std::fill_n(header.begin() + tifiles::file_name, fdr::file_name_size, kNamePad);
  copy_field(header, tifiles::file_name, descriptor, fdr::file_name, fdr::file_name_size);
  std::copy(kExtendedMark.begin(), kExtendedMark.end(), header.begin() + tifiles::extended);
  copy_field(header, tifiles::created, descriptor, fdr::created, fdr::date_size);
  copy_field(header, tifiles::updated, descriptor, fdr::updated, fdr::date_size);
  return header;
}

}  // namespace ti
