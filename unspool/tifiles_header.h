// SPDX-License-Identifier: MIT
#pragma once
// The TIFILES header: the 128 bytes that today's emulators and devices (and the tools
// that move files between them) expect in front of a TI file's data sectors.
//
//   0x00-0x07  0x07 "TIFILES"
//   0x08-0x09  sectors allocated, high byte first   (descriptor bytes 14-15)
//   0x0A       status flags                         (descriptor byte 12)
//   0x0B       records per sector                   (descriptor byte 13)
//   0x0C       end-of-file offset                   (descriptor byte 16)
//   0x0D       logical record length                (descriptor byte 17)
//   0x0E-0x0F  level-3 record count, low byte first as on the disk (bytes 18-19)
//   0x10-0x19  file name, blank-padded              (descriptor bytes 0-9)
//   0x1A-0x1B  zero
//   0x1C-0x1D  0xFF 0xFF: the name and the dates that follow are valid
//   0x1E-0x21  created                              (descriptor bytes 20-23)
//   0x22-0x25  updated                              (descriptor bytes 24-27)
//   0x26-0x7F  zero
//
// The header always has its 128 bytes: of a descriptor record cut short by the end of
// the image, the name is filled up with blanks and every other missing field is zero.
#include "base/bytes.h"

namespace ti {

Bytes tifiles_header(BytesView descriptor_record);

}  // namespace ti
