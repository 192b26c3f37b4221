// SPDX-License-Identifier: MIT
#pragma once
// The plain form of a file that may hold a BASIC program: a PROGRAM file (the memory
// image), an INT/VAR 254 file (the long form), a DIS/VAR 163 file (the merge form). Its
// plain bytes are held back until the file ends; then the program's listing is written
// in their place (basic_program.h), one line per program line with the host's line end,
// or, where the file is no BASIC program, the plain bytes as they are.
//
// No program is larger than the TI's 64 KiB of addresses: a file whose plain bytes
// outgrow kMostHeld is written as it comes from then on, so the memory held stays small
// whatever the file's size.
#include <cstddef>
#include <optional>

#include "base/bytes.h"
#include "disk/sector_layout.h"
#include "unspool/basic_program.h"

namespace ti {

class BasicContents {
 public:
  static constexpr std::size_t kMostHeld = 0x20000;

  // The form of program that a file of this type and record length may hold.
  static std::optional<basic::ProgramForm> form_of(FileType type, unsigned record_length);

  BasicContents(basic::ProgramForm form, BytesView line_end) : form_(form), line_end_(line_end) {}

  // plain: the plain bytes of the file's next sector. Gives what is to be written now:
  // nothing while the file may be a program, and all that was held once it cannot be.
  // The view stays valid until the next call.
  BytesView pass(BytesView plain);
  // Each record of a DIS/VAR file as it stands: the merge form is read from them.
  void add_record(BytesView record);
  // At the end of the file, what is left to write: the listing, or the bytes held back.
  // damaged: a record was cut short, so the file is read as no program.
  BytesView finish(bool damaged);
  // Whether finish() listed a program that was saved protected.
  bool listed_protected() const { return listed_protected_; }

 private:
  basic::ProgramForm form_;
  Bytes line_end_;
  bool holding_ = true;
  Bytes held_;     // the plain bytes so far
  Bytes records_;  // of a DIS/VAR file, each record led by its length byte
  Bytes out_;
  bool listed_protected_ = false;
};

}  // namespace ti
