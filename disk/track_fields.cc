// SPDX-License-Identifier: MIT
#include "disk/track_fields.h"

#include <array>

#include "base/run_time_error.h"

namespace ti {
namespace {

// The mark sets of the scans, as byte strings for the file layer's scan.
constexpr char kIdMarks[] = {static_cast<char>(kIdMark)};
constexpr char kDataMarks[] = {static_cast<char>(kDataMark), static_cast<char>(kDeletedDataMark)};
constexpr char kAnyMarks[] = {static_cast<char>(kIdMark), static_cast<char>(kDataMark),
                              static_cast<char>(kDeletedDataMark)};

// The size is passed along because the sets have no terminating zero to measure them by.
constexpr BytesView marks(const char* set, std::size_t size) { return BytesView(set, size); }

}  // namespace

IdField TrackFieldReader::next_id_field() {
  if (files_.read_until_any(channel_, marks(kIdMarks, sizeof kIdMarks)) < 0)
    raise_error(err::illegal_function_call);
  std::array<char, kIdFieldSize> id{};
  // Every ID byte is taken by value, so a short field is a byte that is not there.
  if (files_.read_into(channel_, id.data(), id.size()) < id.size())
    raise_error(err::illegal_function_call);
  pass_over(kCheckBytesSize);
  // Where char is signed, a byte such as 0xF7 would read as -9; as unsigned char it stays 247.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(id[i]); };
  return IdField{byte(0), byte(1), byte(2), byte(3)};
}

void TrackFieldReader::next_data_field(Bytes& field) {
  if (files_.read_until_any(channel_, marks(kDataMarks, sizeof kDataMarks)) < 0)
    raise_error(err::illegal_function_call);
  read_data_field(field);
}

void TrackFieldReader::first_data_field(Bytes& field) {
  for (;;) {
    int mark = files_.read_until_any(channel_, marks(kAnyMarks, sizeof kAnyMarks));
    if (mark < 0) raise_error(err::illegal_function_call);
    if (mark != kIdMark) break;
    // Passes over 4 + 2 bytes at once, so that a number in the ID field that equals a data mark
    // does not end the scan too early.
    pass_over(kIdFieldSize + kCheckBytesSize);
  }
  read_data_field(field);
}

void TrackFieldReader::read_data_field(Bytes& field) {
  field.resize(kDataFieldSize);
  // The first resize makes room for a whole field, this one cuts it to what was read: 100 bytes
  // before the end of the file give a field of 100.
  field.resize(files_.read_into(channel_, field.data(), kDataFieldSize));
  pass_over(kCheckBytesSize);
}

// count must not exceed the 6 bytes of the array. A short read is ignored, as the bytes are thrown
// away.
void TrackFieldReader::pass_over(std::size_t count) {
  std::array<char, kIdFieldSize + kCheckBytesSize> skipped{};
  files_.read_into(channel_, skipped.data(), count);
}

}  // namespace ti
