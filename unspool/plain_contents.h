// SPDX-License-Identifier: MIT
#pragma once
// A TI file's contents as a plain host file: no header, no sector padding.
//
// The data sectors arrive one after the other, in the order of the data chain; each is
// turned into the bytes the plain file gets from it, by the file's type:
//   PROGRAM  its bytes up to the end of the file: sectors allocated - 1 whole sectors,
//            then the end-of-file offset's bytes of the last (0 stands for all 256);
//   DIS/FIX, INT/FIX  the records back to back, records per sector of them in each
//            sector, as many in all as the level-3 record count says;
//   DIS/VAR  each record as one line with the host's line end: in each sector a length
//            byte and that many bytes, record after record, up to the mark 0xFF; as
//            many sectors as the level-3 record count (for these files a count of
//            sectors) says. A sector in use holds at least one record, so a 0xFF at
//            its offset 0 is no mark but the length of a record of 255 bytes, which
//            fills the sector;
//   INT/VAR  the same records back to back, each with its length byte, without line
//            ends.
// Bytes are written as they are: no character set is converted. A file that may hold a
// BASIC program (a PROGRAM file, INT/VAR 254, DIS/VAR 163) is held back to its end and
// written as the program's listing, where it is one (basic_contents.h).
//
// Damage is cut short, never followed: a record that would run past the end of its
// sector, or past what the image has of it, gives what there is of it, and the file is
// marked damaged.
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "disk/sector_layout.h"
#include "unspool/basic_contents.h"

namespace ti {

class PlainContents {
 public:
  // descriptor: the file's descriptor record; line_end: the host's end of a text line.
  PlainContents(BytesView descriptor, BytesView line_end);

  // The plain bytes of the file's next data sector (up to 256 bytes; fewer where the
  // image ends). The view stays valid until the next call.
  BytesView next_sector(BytesView sector);
  // What is left to write when the file's sectors are done: a BASIC program's listing,
  // or the bytes held back for it.
  BytesView finish() { return basic_ ? basic_->finish(damaged_) : BytesView(); }
  // Whether finish() listed a program saved protected.
  bool listed_protected() const { return basic_ && basic_->listed_protected(); }

  // Whether the file has had all the sectors it takes: the rest of its chain adds nothing.
  bool complete() const { return remaining_ <= 0; }

  // Whether a record was cut short by the end of its sector or of the image.
  bool damaged() const { return damaged_; }
  // The records given so far (a program has none).
  std::uint64_t records() const { return records_; }

 private:
  BytesView sector_contents(BytesView sector);
  BytesView program_part(BytesView sector);
  BytesView fixed_records(BytesView sector);
  BytesView variable_records(BytesView sector);

  FileType type_;
  unsigned records_per_sector_;
  unsigned record_length_;
  std::int64_t remaining_;  // bytes of a program, records or sectors of the others
  Bytes line_end_;
  Bytes out_;
  bool damaged_ = false;
  std::uint64_t records_ = 0;
  std::optional<BasicContents> basic_;
};

}  // namespace ti
