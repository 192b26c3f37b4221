// SPDX-License-Identifier: MIT
#include "unspool/basic_program.h"

#include <cstdint>

#include "unspool/basic_line.h"

namespace ti::basic {
namespace {

// Counted in bytes, as are the entry and number sizes below; the check in memory_image() that the
// file's size agrees with its header starts from it.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTableEntrySize = 4;
constexpr unsigned kLongFormMark = 0xABCD;
constexpr std::size_t kLongFormHeaderSize = 2 + kHeaderSize;
constexpr unsigned kMergeEnd = 0xFFFF;
constexpr std::size_t kNumberSize = 2;
// Line numbers run from 1 to 32767.
constexpr unsigned kHighestLineNumber = 32767;

// Reads a word high byte first; at + 1 must lie inside bytes, so callers check the size
// beforehand. The casts keep a byte such as 0xAB from counting as negative where char is signed.
unsigned word_at(BytesView bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) * 0x100u + static_cast<unsigned char>(bytes[at + 1]);
}

// Refusing 0 also lets both readers start previous at 0: the first valid number then passes the
// order test.
bool valid_number(unsigned number) { return number >= 1 && number <= kHighestLineNumber; }

// Appends the listed line; false where it does not decode.
bool add_line(Listing& listing, unsigned number, BytesView tokens) {
  // One line that does not decode makes the caller drop the whole listing, lines already added
  // included.
  std::optional<Bytes> text = list_line(number, tokens);
  if (!text) return false;
  listing.lines.push_back(std::move(*text));
  return true;
}

std::optional<Listing> memory_image(BytesView image) {
  if (image.size() < kHeaderSize) return std::nullopt;
  unsigned check = word_at(image, 0);
  unsigned table_end = word_at(image, 2);
  unsigned table_start = word_at(image, 4);
  unsigned top = word_at(image, 6);
  // With a table from 0x3700 to 0x3707 the XOR is 0x0007: a check word of 0x0007 is an open
  // program, 0xFFF9 a protected one.
  unsigned sum = table_end ^ table_start;
  Listing listing;
  if (check != sum) {
    if (check != ((0x10000u - sum) & 0xFFFFu)) return std::nullopt;
    listing.protected_program = true;
  }
  // Keeps the unsigned subtractions below from wrapping.
  if (table_end < table_start || top < table_end) return std::nullopt;
  std::size_t table_size = table_end - table_start + 1u;
  if (table_size % kTableEntrySize != 0) return std::nullopt;
  // Since top is not below table_end, an exact match also puts the whole table inside the image,
  // so the loop can read entries without a check of its own.
  if (image.size() != kHeaderSize + (top - table_start + 1u)) return std::nullopt;

  // The table runs from the highest number down; LIST starts at the lowest.
  std::size_t entries = table_size / kTableEntrySize;
  unsigned previous = 0;
  for (std::size_t k = entries; k-- > 0;) {
    std::size_t at = kHeaderSize + k * kTableEntrySize;
    unsigned number = word_at(image, at);
    unsigned address = word_at(image, at + 2);
    // The line's length byte stands past the table, the line itself below the top.
    if (!valid_number(number) || address <= table_end + 1u || address > top) return std::nullopt;
    if (number <= previous) return std::nullopt;
    previous = number;
    // With the table from 0x3700 to 0x3707, address 0x3709 gives offset 17; its length byte at 16
    // is the first byte past the table.
    std::size_t start = kHeaderSize + (address - table_start);
    std::size_t length = static_cast<unsigned char>(image[start - 1]);
    // The length counts the closing 0, so it is at least 1, and length - 1 below cannot wrap.
    if (length == 0 || length > image.size() - start) return std::nullopt;
    if (image[start + length - 1] != 0) return std::nullopt;
    if (!add_line(listing, number, image.substr(start, length - 1))) return std::nullopt;
  }
  return listing;
}

// Splits records led by their length bytes; nothing where the last one is cut short.
std::optional<std::vector<BytesView>> records(BytesView contents) {
  // These views point into contents, which must outlive them.
  std::vector<BytesView> out;
  std::size_t at = 0;
  while (at < contents.size()) {
    std::size_t length = static_cast<unsigned char>(contents[at]);
    if (length > contents.size() - at - 1) return std::nullopt;
    out.push_back(contents.substr(at + 1, length));
    at += 1 + length;
  }
  return out;
}

std::optional<Listing> long_form(BytesView contents) {
  std::optional<std::vector<BytesView>> all = records(contents);
  if (!all || all->empty()) return std::nullopt;
  BytesView first = all->front();
  if (first.size() < kLongFormHeaderSize || word_at(first, 0) != kLongFormMark)
    return std::nullopt;
  Bytes image(first.substr(2, kHeaderSize));
  // Joining the records first lets a line run on from one record into the next.
  for (std::size_t k = 1; k < all->size(); ++k) image += (*all)[k];
  // The listing owns its text, so the local image may go once this returns.
  return memory_image(image);
}

std::optional<Listing> merge(BytesView contents) {
  std::optional<std::vector<BytesView>> all = records(contents);
  if (!all || all->empty()) return std::nullopt;
  BytesView last = all->back();
  if (last.size() != kNumberSize || word_at(last, 0) != kMergeEnd) return std::nullopt;
  Listing listing;
  unsigned previous = 0;
  for (std::size_t k = 0; k + 1 < all->size(); ++k) {
    BytesView record = (*all)[k];
    // The shortest record is three bytes: a number and the closing 0. One of seven bytes passes
    // four bytes of tokens on.
    if (record.size() <= kNumberSize || record.back() != 0) return std::nullopt;
    unsigned number = word_at(record, 0);
    if (!valid_number(number) || number <= previous) return std::nullopt;
    previous = number;
    if (!add_line(listing, number, record.substr(kNumberSize, record.size() - kNumberSize - 1)))
      return std::nullopt;
  }
  return listing;
}

}  // namespace

std::optional<Listing> list_program(ProgramForm form, BytesView contents) {
  switch (form) {
    case ProgramForm::memory_image:
      return memory_image(contents);
    case ProgramForm::long_form:
      return long_form(contents);
    case ProgramForm::merge:
      return merge(contents);
  }
  return std::nullopt;
}

}  // namespace ti::basic
