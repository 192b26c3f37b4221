// SPDX-License-Identifier: MIT
#include "unspool/file_form.h"

#include "unspool/file_header.h"
#include "unspool/tifiles_header.h"

namespace ti {

FileForm file_form(const CommandLine& command_line) {
  if (command_line.has(kTifilesOption)) return FileForm::tifiles;
  if (command_line.has(kPlainOption) || command_line.has(kPrintOption)) return FileForm::plain;
  return FileForm::header;
}

Bytes FileWriter::begin(BytesView descriptor) {
  plain_.reset();
  switch (form_) {
    case FileForm::header:
      return file_header(descriptor);
    case FileForm::tifiles:
      return tifiles_header(descriptor);
    case FileForm::plain:
      plain_.emplace(descriptor, line_end_);
      return Bytes();
  }
  return Bytes();
}

BytesView FileWriter::sector(BytesView data) {
  return plain_ ? plain_->next_sector(data) : data;
}

}  // namespace ti
