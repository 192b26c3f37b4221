// SPDX-License-Identifier: MIT
#include "unspool/basic_contents.h"

namespace ti {
namespace {

constexpr unsigned kLongFormRecordLength = 254;
constexpr unsigned kMergeRecordLength = 163;

}  // namespace

std::optional<basic::ProgramForm> BasicContents::form_of(FileType type, unsigned record_length) {
  if (type == FileType::program) return basic::ProgramForm::memory_image;
  if (type == FileType::internal_variable && record_length == kLongFormRecordLength)
    return basic::ProgramForm::long_form;
  if (type == FileType::display_variable && record_length == kMergeRecordLength)
    return basic::ProgramForm::merge;
  return std::nullopt;
}

BytesView BasicContents::pass(BytesView plain) {
  if (!holding_) return plain;
  if (held_.size() + plain.size() <= kMostHeld) {
    held_ += plain;
    return BytesView();
  }
  // Too large for a program: what was held goes out now, the rest as it comes.
  holding_ = false;
  out_ = std::move(held_);
  out_ += plain;
  held_ = Bytes();
  records_ = Bytes();
  return out_;
}

void BasicContents::add_record(BytesView record) {
  if (!holding_) return;
  records_ += static_cast<char>(record.size());
  records_ += record;
}

BytesView BasicContents::finish(bool damaged) {
  if (!holding_) return BytesView();
  holding_ = false;
  // A DIS/VAR file's plain bytes carry line ends; its records are read as they stand.
  BytesView contents = form_ == basic::ProgramForm::merge ? BytesView(records_) : BytesView(held_);
  std::optional<basic::Listing> listing;
  if (!damaged) listing = basic::list_program(form_, contents);
  if (!listing) return held_;
  listed_protected_ = listing->protected_program;
  out_.clear();
  for (const Bytes& line : listing->lines) {
    out_ += line;
    out_ += line_end_;
  }
  return out_;
}

}  // namespace ti
