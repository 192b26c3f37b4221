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

int ListingReader::peek() {
  int c = files_.peek_byte(channel_);
  return c == kCtrlZ ? kEnd : c;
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
