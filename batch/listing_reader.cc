// SPDX-License-Identifier: MIT
#include "batch/listing_reader.h"

#include "base/run_time_error.h"

namespace ti {
namespace {

constexpr int kCtrlZ = 0x1A;
constexpr int kEnd = -1;

// The longest byte string the tools keep. A listing line beyond it is no file name the
// host could open in any case (its name limits are far lower), so the rest of the line is
// read and dropped: memory stays bounded whatever the interpreter wrote.
constexpr std::size_t kLongestName = 32767;

void keep(Bytes& name, int c) {
  if (name.size() < kLongestName) name += static_cast<char>(c);
}

}  // namespace

int ListingReader::peek_byte() {
  if (!held_) return files_.peek_byte(channel_);
  return held_at_ < held_->size() ? static_cast<unsigned char>((*held_)[held_at_]) : kEnd;
}

int ListingReader::read_byte() {
  if (!held_) return files_.read_byte(channel_);
  int c = peek_byte();
  if (c != kEnd) ++held_at_;
  return c;
}

int ListingReader::peek() {
  int c = utf16_ ? peek_utf16() : peek_byte();
  return c == kCtrlZ ? kEnd : c;
}

void ListingReader::skip() {
  if (!utf16_) {
    read_byte();
  } else if (peek_utf16() != kEnd) {
    ++taken_;
  }
}

int ListingReader::read_unit() {
  if (int unit = lookahead_; unit != kNoUnit) {
    lookahead_ = kNoUnit;
    return unit;
  }
  int low = read_byte();
  if (low == kEnd) return kEnd;
  int high = read_byte();
  return high == kEnd ? kEnd : (high << 8 | low);  // an odd last byte is no character
}

int ListingReader::peek_utf16() {
  if (taken_ < character_.size()) return static_cast<unsigned char>(character_[taken_]);
  character_.clear();
  taken_ = 0;
  int first = read_unit();
  if (first == kEnd) return kEnd;
  // A NUL character is a NUL byte, which the rule drops wherever it stands.
  if (first == 0) {
    character_.assign(1, '\0');
    return 0;
  }
  std::u16string units(1, static_cast<char16_t>(first));
  // A character beyond the first 65536 comes as a pair: a high surrogate, then a low one.
  // A unit that does not complete the pair is a character of its own.
  if (first >= 0xD800 && first <= 0xDBFF) {
    int second = read_unit();
    if (second >= 0xDC00 && second <= 0xDFFF)
      units += static_cast<char16_t>(second);
    else if (second != kEnd)
      lookahead_ = second;
  }
  // One the names cannot hold comes back as '?', as the interpreter would write it in a
  // code page: the name cannot be opened under any bytes.
  if (!utf16_->name_bytes_from_utf16(units, character_) || character_.empty())
    character_.assign(1, '?');
  return static_cast<unsigned char>(character_[0]);
}

bool ListingReader::at_end() { return peek() == kEnd; }

Bytes ListingReader::next_name() {
  while (peek() == ' ') skip();
  if (peek() == kEnd) raise_error(err::input_past_end);
  if (peek() == '"') {
    skip();
    return quoted_name();
  }
  return plain_name();
}

Bytes ListingReader::quoted_name() {
  Bytes name;
  for (int c = peek(); c != kEnd; c = peek()) {
    skip();
    if (c == '"') break;
    if (c != '\0') keep(name, c);
  }
  while (peek() == ' ') skip();
  if (peek() == ',') {
    skip();
  } else if (peek() == '\r') {
    skip();
    if (peek() == '\n') skip();
  }
  return name;
}

Bytes ListingReader::plain_name() {
  Bytes name;
  bool after_dropped_lf = false;
  for (int c = peek(); c != kEnd; c = peek()) {
    skip();
    if (c == '\r' && after_dropped_lf) {
      after_dropped_lf = false;
      continue;
    }
    after_dropped_lf = false;
    if (c == ',') break;
    if (c == '\r') {
      if (peek() == '\n') skip();
      break;
    }
    if (c == '\n') {
      after_dropped_lf = true;
      continue;
    }
    if (c == '\0') continue;
    keep(name, c);
  }
  std::size_t start = name.find_first_not_of(" \t");
  if (start == Bytes::npos) return Bytes();
  std::size_t end = name.find_last_not_of(' ');
  return name.substr(start, end - start + 1);
}

}  // namespace ti
