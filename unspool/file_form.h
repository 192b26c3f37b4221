// SPDX-License-Identifier: MIT
#pragma once
// The form in which each file of a disk is written on the host, as the run's options
// choose it:
//   (default)   the 128-byte file header of this system, then the data sectors;
//   --tifiles   the TIFILES header (tifiles_header.h), then the same data sectors;
//   --plain     the contents alone, without header or padding (plain_contents.h).
// The host file names and everything else of the extraction are the same in all three.
// --print writes the plain contents too, to standard output instead of host files.
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "batch/command_line.h"
#include "unspool/plain_contents.h"

namespace ti {

enum class FileForm { header, tifiles, plain };

inline constexpr std::string_view kTifilesOption = "--tifiles";
inline constexpr std::string_view kPlainOption = "--plain";
inline constexpr std::string_view kPrintOption = "--print";

FileForm file_form(const CommandLine& command_line);

// Writes the files of one image in one form: begin() for each file gives the bytes that
// lead it, then sector() for each of its data sectors the bytes that it adds.
class FileWriter {
 public:
  // line_end: the host's end of a text line, for the lines of a plain DIS/VAR file.
  FileWriter(FileForm form, BytesView line_end) : form_(form), line_end_(line_end) {}

  Bytes begin(BytesView descriptor);
  // The view stays valid until the next call.
  BytesView sector(BytesView data);
  // What is left to write once the file's sectors are done: in the plain form, a BASIC
  // program's listing, or the bytes held back to see whether the file is one.
  BytesView finish() { return plain_ ? plain_->finish() : BytesView(); }
  // Whether finish() listed a BASIC program saved protected.
  bool listed_protected() const { return plain_ && plain_->listed_protected(); }
  // Whether the plain form of the file begun last takes no more sectors.
  bool complete() const { return plain_ && plain_->complete(); }
  // The records that the plain form gave of the file begun last.
  std::uint64_t records() const { return plain_ ? plain_->records() : 0; }
  // Whether the file begun last lost part of a record in the plain form.
  bool damaged() const { return plain_ && plain_->damaged(); }
  // Whether sector() gives every sector as it is (the two forms with a header), so that
  // whole runs of sectors may be copied from the image unchanged.
  bool takes_sectors_whole() const { return form_ != FileForm::plain; }

 private:
  FileForm form_;
  Bytes line_end_;
  std::optional<PlainContents> plain_;
};

}  // namespace ti
