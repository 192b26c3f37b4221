// SPDX-License-Identifier: MIT
#include "unspool/file_header.h"

#include <algorithm>

#include "disk/sector_layout.h"

namespace ti {
namespace {

// Bytes 0-17 of a descriptor go into the header as they are.
constexpr std::size_t kCopiedFields = fdr::record_count_low;
// The zeros after the 20 header fields.
constexpr std::size_t kPadding = kFileHeaderSize - fdr::header_fields_size;

}  // namespace

Bytes file_header(BytesView descriptor_record) {
  Bytes header(descriptor_record.substr(0, std::min(descriptor_record.size(), kCopiedFields)));
  if (descriptor_record.size() > static_cast<std::size_t>(fdr::record_count_high))
    header += descriptor_record[fdr::record_count_high];
  if (descriptor_record.size() > static_cast<std::size_t>(fdr::record_count_low))
    header += descriptor_record[fdr::record_count_low];
  header.append(kPadding, '\0');
  return header;
}

}  // namespace ti
