// SPDX-License-Identifier: MIT
#pragma once
// The check bytes of a floppy disk's ID and data fields: CRC-16/CCITT, polynomial 0x1021,
// started at 0xFFFF, over the mark byte and the field (in MFM also over the three 0xA1
// sync bytes before the mark), stored high byte first behind the field.
#include <cstddef>
#include <cstdint>

namespace ti {

inline constexpr std::uint16_t kCrcStart = 0xFFFF;

// The CRC of n bytes, continued from crc.
std::uint16_t crc16_ccitt(const unsigned char* data, std::size_t n,
                          std::uint16_t crc = kCrcStart);

// The CRC after the three 0xA1 bytes that lead every MFM mark, the start of an MFM
// field's check.
std::uint16_t crc16_after_mfm_sync();

}  // namespace ti
