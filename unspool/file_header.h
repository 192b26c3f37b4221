// SPDX-License-Identifier: MIT
#pragma once
// The file header that leads every extracted file.
//
// 128 bytes, made from the first 20 bytes of the file's descriptor record so that the
// file can be taken back to a TI disk with its type and size:
//     0- 9  file name, blank-padded as stored
//    10-17  descriptor bytes 10-17 unchanged (status flags, records per sector,
//           sectors allocated, end-of-file offset, logical record length)
//    18-19  level-3 record count, high byte first (the descriptor holds it low byte
//           first, so its two bytes are exchanged)
//   20-127  zeros
// The header is built by concatenation: a descriptor record cut short by the end of the
// image gives what it has of bytes 0-17, then byte 19 and byte 18 where present, then
// the zeros, so a shorter header.
#include <cstddef>

#include "base/bytes.h"

namespace ti {

inline constexpr std::size_t kFileHeaderSize = 128;

Bytes file_header(BytesView descriptor_record);

}  // namespace ti
