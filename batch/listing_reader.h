// SPDX-License-Identifier: MIT
#pragma once
// Reading names back from the listing file.
//
// A name is read as a field, not a whole line: a comma ends it too, and whatever follows
// is the next name. A name may be quoted ("..."), and then holds commas, blanks and line
// ends as they are. A Ctrl-Z byte ends the file wherever it stands.
#include "base/bytes.h"
#include "files/files.h"

namespace ti {

class ListingReader {
 public:
  ListingReader(Files& files, int channel) : files_(files), channel_(channel) {}

  // No next byte, or the next byte is a Ctrl-Z.
  bool at_end();
  // The next listed name. Raises 62 "Input past end of file" when only blanks are left.
  Bytes next_name();

 private:
  int peek();  // the next byte, or -1 at the end (a Ctrl-Z counts as the end)
  void skip() { files_.read_byte(channel_); }
  Bytes quoted_name();
  Bytes plain_name();

  Files& files_;
  int channel_;
};

}  // namespace ti
