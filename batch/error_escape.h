// SPDX-License-Identifier: MIT
#pragma once
// What a line of the error stream shows of the names in it: one diagnostic is one line,
// and nothing in it acts on a terminal, whether the stream is one or a file that a
// terminal shows later (a log read with cat). A name from a disk may hold any byte, so
// every byte that breaks a line or that a terminal could take as a command is written
// as an escape a reader can tell apart: CR as "\r", LF as "\n", tab as "\t", and every
// other C0 control, DEL, C1 control and byte that is no text in the stream's encoding as
// "\xNN" (upper-case hexadecimal, one escape a byte). Everything else is shown as it is.
#include <array>

#include "base/bytes.h"

namespace ti {

// How the error stream's bytes are read: as UTF-8 (well-formed sequences are text, C1
// controls in it are escaped byte by byte), or in a single-byte code page, where
// high_text says which bytes from 0x80 on are characters (the others are escaped).
struct ErrorEncoding {
  bool utf8 = true;
  std::array<bool, 128> high_text{};  // for the bytes 0x80 to 0xFF
};

// Appends text to out as the error stream shows it.
void append_escaped(Bytes& out, BytesView text, const ErrorEncoding& encoding);

}  // namespace ti
