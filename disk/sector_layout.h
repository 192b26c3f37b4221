// SPDX-License-Identifier: MIT
#pragma once
// The V9T9 sector image and the TI disk structures inside it.
//
// A sector image is the disk's 256-byte sectors back to back in logical order, with no
// header, trailer or padding. Sector 0 is the volume information block, sector 1 the
// file descriptor index, and every file has one file descriptor record holding its data
// chain. Numbers are stored high byte first, except a record's level-3 record count.
//
//   volume information block (sector 0)      file descriptor record (one per file)
//     0- 9  volume name                        0- 9  file name, blank-padded
//    10-11  total sectors (high, low)          10-11  (not interpreted)
//       12  sectors per track                     12  status flags
//    13-15  "DSK"                                 13  records per sector
//       17  tracks per side                    14-15  sectors allocated (high, low)
//       18  sides                                 16  end-of-file offset
//       19  density (1 single, 2 double)          17  logical record length
//   56-255  allocation bitmap                  18-19  level-3 record count (LOW, high)
//                                              20-23  created (time, date)
//   file descriptor index (sector 1)           24-27  updated (time, date)
//     128 entries of 16 bits, high byte first: 28-255  data chain: 76 entries of 3 bytes
//     the sector of each file descriptor
//     record; the first 0 ends the list.
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace ti {

inline constexpr int kSectorSize = 256;

namespace vib {
inline constexpr int volume_name = 0;
inline constexpr int volume_name_size = 10;
inline constexpr int total_sectors = 10;
inline constexpr int sectors_per_track = 12;
inline constexpr int sides = 18;            // used only to find the second side
inline constexpr int tracks_per_side = 17;  // likewise
inline constexpr int volume_mark = 13;
inline constexpr int volume_mark_size = 3;
inline constexpr int density = 19;
// One bit a sector, set for a sector in use: bit 0 of byte 56 is sector 0, bit 7 of
// byte 255 sector 1599. Sectors beyond 1599 have no bit.
inline constexpr int allocation_bitmap = 56;
inline constexpr int allocation_bitmap_size = 200;
}  // namespace vib

// The density codes of byte 19; disks formatted before the byte was used hold 0 there.
namespace density_code {
inline constexpr unsigned char single = 1;
inline constexpr unsigned char double_density = 2;
inline constexpr unsigned char high = 3;
}  // namespace density_code

inline constexpr int kIndexSector = 1;
inline constexpr int kIndexEntries = 128;
inline constexpr std::size_t kIndexEntrySize = 2;

namespace fdr {
inline constexpr int file_name = 0;
inline constexpr int file_name_size = 10;
inline constexpr int status_flags = 12;
inline constexpr int records_per_sector = 13;
inline constexpr int sectors_allocated = 14;
inline constexpr int end_of_file_offset = 16;
inline constexpr int record_length = 17;
inline constexpr int record_count_low = 18;
inline constexpr int record_count_high = 19;
inline constexpr int header_fields_size = 20;  // bytes 0-19 go into the file header
inline constexpr int created = 20;
inline constexpr int updated = 24;
inline constexpr int date_size = 4;
inline constexpr int chain = 28;
inline constexpr int chain_entries = 76;
inline constexpr int chain_entry_size = 3;
}  // namespace fdr

// Sector n begins at byte 256 * n, the 1-based file position 256 * n + 1.
inline std::int64_t sector_position(std::int64_t sector) { return sector * kSectorSize + 1; }

inline unsigned big_endian_value(unsigned char high, unsigned char low) {
  return high * 256u + low;
}

// The byte at offset of a record, or 0 where a record cut short by the end of the image
// (or by a sector that could not be read) has none.
inline unsigned char byte_or_zero(BytesView record, std::size_t offset) {
  return offset < record.size() ? static_cast<unsigned char>(record[offset]) : 0;
}

// The total of sectors of a volume information block (0 where the block lacks it).
inline unsigned total_sectors(BytesView volume_block) {
  return big_endian_value(byte_or_zero(volume_block, vib::total_sectors),
                          byte_or_zero(volume_block, vib::total_sectors + 1));
}

// A name field (a descriptor's file name, the volume name) without its trailing blanks;
// a field cut short gives what there is of it. trimmed_name(descriptor) is the TI file name.
Bytes trimmed_name(BytesView field, std::size_t size = fdr::file_name_size);

// A data chain entry packs two 12-bit numbers into bytes b0 b1 b2:
//   start sector         = b0 + 256 * (b1 & 0x0F)
//   highest file sector  = (b1 >> 4) + 16 * b2
// A run holds the file sectors from one past the previous run's highest file sector
// up to its own, at consecutive image sectors from its start sector. Start sector 0 ends
// the chain.
struct ChainEntry {
  unsigned start_sector;
  unsigned highest_file_sector;
};

inline ChainEntry chain_entry(unsigned char b0, unsigned char b1, unsigned char b2) {
  return ChainEntry{b0 + 256u * (b1 & 0x0Fu), (b1 >> 4) + 16u * b2};
}

// The status flags of a file descriptor record (byte 12). Bits 0, 1 and 7 give the
// file's type; the others are states of the file, of which only protection is shown.
namespace flag {
inline constexpr unsigned char program = 0x01;   // a memory image, no records
inline constexpr unsigned char internal = 0x02;  // records in binary form, else text
inline constexpr unsigned char protect = 0x08;   // may not be changed or deleted
inline constexpr unsigned char variable = 0x80;  // records of varying length, else fixed
}  // namespace flag

// What the records of a file are, as the TI catalogue names them: PROGRAM, DIS/FIX,
// DIS/VAR, INT/FIX, INT/VAR. A program's other type bits mean nothing.
enum class FileType { program, display_fixed, display_variable, internal_fixed, internal_variable };

FileType file_type(unsigned char status_flags);
inline bool is_protected(unsigned char status_flags) { return status_flags & flag::protect; }

// "PROGRAM", or the record form with the record length, as in "DIS/VAR 80".
Bytes file_type_name(unsigned char status_flags, unsigned char record_length);

// The two-byte numbers of a descriptor record: sectors allocated high byte first, the
// level-3 record count low byte first. For a file of fixed records the level-3 count is
// its number of records, for one of variable records the number of sectors in use.
unsigned sectors_allocated(BytesView descriptor);
unsigned level3_records(BytesView descriptor);

// The sectors among the disk's total that the allocation bitmap of the volume
// information block marks free. Sectors beyond the bitmap's 1600, or beyond the end of a
// block cut short, count as neither free nor in use.
unsigned free_sectors(BytesView volume_block);

// The volume check: the mark bytes, with a-z turned into capitals, must be exactly
// "DSK". Fewer than three bytes (an image cut short) never pass.
bool volume_check(BytesView mark);

}  // namespace ti
