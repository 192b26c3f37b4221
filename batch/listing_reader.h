// SPDX-License-Identifier: MIT
#pragma once
// Reading names back from the listing file.
//
// A name is read as a field, not a whole line: a comma ends it too, and whatever follows
// is the next name. A name may be quoted ("..."), and then holds commas, blanks and line
// ends as they are. A Ctrl-Z byte ends the file wherever it stands.
//
// A listing in UTF-16 (little-endian, as cmd.exe writes it when asked) is read a
// character at a time, each turned into the bytes of the host's names; the rule is then
// the same, character for character.
#include <string>

#include "base/bytes.h"
#include "files/files.h"
#include "host/host.h"

namespace ti {

class ListingReader {
 public:
  // names_from_utf16: the host that turns a UTF-16 listing's characters into name bytes;
  // none for a listing of the names' own bytes.
  ListingReader(Files& files, int channel, Host* names_from_utf16 = nullptr)
      : files_(files), channel_(channel), utf16_(names_from_utf16) {}
  // A listing held in memory (the built-in interpreter's, where no file could take it):
  // read as the same bytes would be read from the file.
  ListingReader(Files& files, const Bytes& held) : files_(files), channel_(0), held_(&held) {}

  // No next byte, or the next byte is a Ctrl-Z.
  bool at_end();
  // The next listed name. Raises 62 "Input past end of file" when only blanks are left.
  Bytes next_name();

 private:
  int peek();  // the next byte, or -1 at the end (a Ctrl-Z counts as the end)
  int peek_byte();  // the listing's next byte, or -1 at its end
  int read_byte();
  void skip();
  int peek_utf16();  // the next byte of the characters read so far, reading one more
  int read_unit();   // the next UTF-16 code unit, or -1 at the end
  Bytes quoted_name();
  Bytes plain_name();

  Files& files_;
  int channel_;
  Host* utf16_ = nullptr;
  const Bytes* held_ = nullptr;
  std::size_t held_at_ = 0;
  std::string character_;  // the name bytes of the UTF-16 character being read
  std::size_t taken_ = 0;  // how many of them were skipped
  static constexpr int kNoUnit = -2;
  int lookahead_ = kNoUnit;  // a unit read after a high surrogate that it did not pair
};

}  // namespace ti
