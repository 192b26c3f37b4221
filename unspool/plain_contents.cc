// SPDX-License-Identifier: MIT
#include "unspool/plain_contents.h"

#include <algorithm>

namespace ti {
namespace {

// The length byte that ends the records of a sector of variable records.
constexpr unsigned char kEndOfSectorRecords = 0xFF;

unsigned char byte_or_zero(BytesView record, int offset) {
  auto at = static_cast<std::size_t>(offset);
  return at < record.size() ? static_cast<unsigned char>(record[at]) : 0;
}

// A program's length: all its allocated sectors but the last, and of that one the
// end-of-file offset's bytes, where 0 stands for the whole sector.
std::int64_t program_length(unsigned sectors, unsigned end_of_file_offset) {
  if (sectors == 0) return 0;
  std::int64_t last = end_of_file_offset == 0 ? kSectorSize : end_of_file_offset;
  return std::int64_t{sectors - 1} * kSectorSize + last;
}

}  // namespace

PlainContents::PlainContents(BytesView descriptor, BytesView line_end)
    : type_(file_type(byte_or_zero(descriptor, fdr::status_flags))),
      records_per_sector_(byte_or_zero(descriptor, fdr::records_per_sector)),
      record_length_(byte_or_zero(descriptor, fdr::record_length)),
      line_end_(line_end) {
  if (type_ == FileType::program)
    remaining_ = program_length(sectors_allocated(descriptor),
                                byte_or_zero(descriptor, fdr::end_of_file_offset));
  else
    remaining_ = level3_records(descriptor);
  // A record form without its count of records a sector: as many as fit.
  if (records_per_sector_ == 0 && record_length_ > 0)
    records_per_sector_ = kSectorSize / record_length_;
  if (auto form = BasicContents::form_of(type_, record_length_)) basic_.emplace(*form, line_end);
}

BytesView PlainContents::next_sector(BytesView sector) {
  BytesView plain = sector_contents(sector);
  return basic_ ? basic_->pass(plain) : plain;
}

BytesView PlainContents::sector_contents(BytesView sector) {
  out_.clear();
  if (remaining_ <= 0) return out_;
  switch (type_) {
    case FileType::program:
      return program_part(sector);
    case FileType::display_fixed:
    case FileType::internal_fixed:
      return fixed_records(sector);
    case FileType::display_variable:
    case FileType::internal_variable:
      return variable_records(sector);
  }
  return out_;
}

BytesView PlainContents::program_part(BytesView sector) {
  BytesView part = sector.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(
                                        remaining_, static_cast<std::int64_t>(sector.size()))));
  remaining_ -= static_cast<std::int64_t>(part.size());
  return part;
}

BytesView PlainContents::fixed_records(BytesView sector) {
  for (unsigned k = 0; k < records_per_sector_ && remaining_ > 0; ++k) {
    std::size_t at = std::size_t{k} * record_length_;
    if (at >= sector.size()) {
      damaged_ = true;  // the record lies beyond what the image has
      break;
    }
    BytesView record = sector.substr(at, record_length_);
    if (record.size() < record_length_) damaged_ = true;
    out_ += record;
    --remaining_;
    ++records_;
  }
  return out_;
}

BytesView PlainContents::variable_records(BytesView sector) {
  --remaining_;
  std::size_t at = 0;
  while (at < sector.size()) {
    auto length = static_cast<unsigned char>(sector[at]);
    if (length == kEndOfSectorRecords && at > 0) return out_;
    BytesView record = sector.substr(at + 1, length);
    if (record.size() < length) damaged_ = true;
    if (basic_) basic_->add_record(record);
    if (type_ == FileType::internal_variable) out_ += static_cast<char>(length);
    out_ += record;
    if (type_ == FileType::display_variable) out_ += line_end_;
    ++records_;
    at += 1 + std::size_t{length};
  }
  // A sector of 256 bytes without the mark has its records up to its very end; one that
  // the image cuts short has lost its mark.
  if (sector.size() < static_cast<std::size_t>(kSectorSize)) damaged_ = true;
  return out_;
}

}  // namespace ti
