// SPDX-License-Identifier: MIT
#include "disk/cut_sector_image.h"

#include <string>

#include "disk/sector_layout.h"

namespace ti {

// Words the line for an image smaller than its sector total needs, or returns nothing once size
// reaches it: 360 sectors need 92160 bytes, so 92160 passes and 92159 gets the line.
std::optional<Bytes> cut_sector_image_line(BytesView image_file, unsigned total_sectors, std::uint64_t size) {
  const std::uint64_t expected = std::uint64_t{total_sectors} * kSectorSize;
  if (size >= expected) return std::nullopt;
  Bytes line(image_file);
  line += ": the image is cut short: ";
  line += std::to_string(size);
  line += " bytes, where its volume information block gives ";
  line += std::to_string(total_sectors);
  line += " sectors (";
  line += std::to_string(expected);
  line += " bytes)";
  return line;
}

}  // namespace ti
