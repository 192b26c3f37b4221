// SPDX-License-Identifier: MIT
#include "unspool/cut_image.h"

#include <cstdint>
#include <string>

#include "base/run_time_error.h"
#include "disk/sector_layout.h"

namespace ti {

std::optional<std::uint64_t> say_if_cut_short(Session& session, BytesView image_file,
                                              unsigned total_sectors,
                                              std::optional<std::uint64_t> known_size) {
  try {
    std::uint64_t expected = std::uint64_t{total_sectors} * kSectorSize;
    std::uint64_t size = known_size ? *known_size : session.files.size(kImageChannel);
    if (size >= expected) return size;
    Bytes line(image_file);
    line += ": the image is cut short: ";
    line += std::to_string(size);
    line += " bytes, where its volume information block gives ";
    line += std::to_string(total_sectors);
    line += " sectors (";
    line += std::to_string(expected);
    line += " bytes)";
    session.diagnose(line);
    session.record.note_damage();
    return size;
  } catch (const RunTimeError&) {
    // An image whose size the host does not tell is read as always.
    return std::nullopt;
  }
}

}  // namespace ti
