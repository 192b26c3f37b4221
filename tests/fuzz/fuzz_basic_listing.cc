// SPDX-License-Identifier: MIT
// The listing of a BASIC program from any bytes: the first byte picks the form (memory
// image, long form, merge form), the rest are the file's contents (for the two record
// forms, records led by their length bytes). Whatever lists has one line a program line,
// each starting with its number, in rising order; a memory image lists as the same
// program in the long form does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "unspool/basic_program.h"

namespace {

using ti::basic::Listing;
using ti::basic::ProgramForm;

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kLongFormRecord = 254;

void require(bool condition) {
  if (!condition) std::abort();
}

// The number a listed line starts with, up to its first blank.
unsigned line_number(const std::string& line) {
  std::size_t digits = 0;
  unsigned number = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9' && digits < 6)
    number = number * 10 + static_cast<unsigned>(line[digits++] - '0');
  require(digits > 0 && (digits == line.size() || line[digits] == ' '));
  return number;
}

void check(const Listing& listing) {
  unsigned previous = 0;
  for (const std::string& line : listing.lines) {
    unsigned number = line_number(line);
    require(number > previous && number <= 32767);
    previous = number;
  }
}

// The memory image's long form: 0xABCD and its header, then its table and lines in
// records of 254 bytes, each led by its length byte.
std::string long_form_of(std::string_view image) {
  std::string out = "\x0A\xAB\xCD";
  out += image.substr(0, kHeaderSize);
  for (std::size_t at = kHeaderSize; at < image.size(); at += kLongFormRecord) {
    std::string_view record = image.substr(at, kLongFormRecord);
    out += static_cast<char>(record.size());
    out += record;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  auto form = static_cast<ProgramForm>(data[0] % 3);
  std::string_view contents(reinterpret_cast<const char*>(data + 1), size - 1);
  std::optional<Listing> listing = ti::basic::list_program(form, contents);
  if (listing) check(*listing);
  if (form == ProgramForm::memory_image && contents.size() >= kHeaderSize) {
    std::optional<Listing> long_form = ti::basic::list_program(ProgramForm::long_form,
                                                               long_form_of(contents));
    require(listing.has_value() == long_form.has_value());
    if (listing) {
      require(listing->lines == long_form->lines);
      require(listing->protected_program == long_form->protected_program);
    }
  }
  return 0;
}
