// SPDX-License-Identifier: MIT
#pragma once
// What a line of the error stream shows of the names in it: one diagnostic is one line,
// and nothing in it acts on a terminal, whether the stream is one or a file that a
// terminal shows later (a log read with cat). A name from a disk may hold any byte, so
// every byte that breaks a line or that a terminal could take as a command is written
// as an escape a reader can tell apart: CR as "\r", LF as "\n", tab as "\t", and every
// other C0 control, DEL, C1 control and byte that is no text in the stream's encoding as
// "\xNN" (upper-case hexadecimal, one escape a byte). Everything else is shown as it is.
#include "base/bytes.h"

namespace ti {

// Appends text to out as the error stream shows it. utf8: the stream is read as UTF-8
// (well-formed sequences are text, C1 controls in it are escaped byte by byte); else it
// is in a single-byte code page, where every byte from 0xA0 on is a character and the
// bytes 0x80 to 0x9F are escaped as the C1 controls they are in ISO 8859.
void append_escaped(Bytes& out, BytesView text, bool utf8);

}  // namespace ti
