// SPDX-License-Identifier: MIT
#pragma once
// TI BASIC and Extended BASIC programs in the three forms a disk holds them, listed as
// LIST lists them (basic_line.h), one line per program line, lowest number first.
//
// The memory image (a PROGRAM file, as SAVE writes it): 8 bytes of header, four words:
//   0-1  a check word: the XOR of the next two, or its negation (two's complement) when
//        the program is protected (SAVE DSK1.X,PROTECTED)
//   2-3  the address of the last byte of the line number table
//   4-5  the address of its first byte, which stands at file offset 8
//   6-7  the top of memory: the address of the file's last byte
// then the line number table, highest number first, 4 bytes a line: the number and the
// address of the line's first token; then the lines: a length byte (the tokens and the
// closing 0), the tokens, 0. A line whose entry gives address A starts at offset
// A - (word 4-5) + 8.
//
// The long form (INT/VAR 254, for programs too large for one memory image): a first
// record of 0xABCD and the memory image's four header words, then records that hold the
// table and the lines back to back, as the memory image holds them after its header.
//
// The merge form (DIS/VAR 163, SAVE DSK1.X,MERGE): one record a line, {number, tokens,
// 0}, in the order of the numbers; a record of the number 0xFFFF alone ends the file.
//
// The reading is strict, since a file of another kind may sit in the same form (an
// assembly memory image, text saved as PROGRAM): the header's words must agree with
// each other and with the file's size, every table entry must point at a whole line
// inside the program, the numbers must run in order, and every line must decode. What
// fails any of these is no BASIC program, and nothing is listed.
#include <optional>
#include <vector>

#include "base/bytes.h"

namespace ti::basic {

enum class ProgramForm { memory_image, long_form, merge };

struct Listing {
  std::vector<Bytes> lines;
  bool protected_program = false;
};

// contents: the memory image's bytes; for the two record forms, the records one after
// the other, each led by its length byte (as the plain form of an INT/VAR file holds
// them).
std::optional<Listing> list_program(ProgramForm form, BytesView contents);

}  // namespace ti::basic
