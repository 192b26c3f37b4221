// SPDX-License-Identifier: MIT
#include "unspool/cut_image.h"

#include <cstdint>

#include "base/run_time_error.h"
#include "disk/cut_sector_image.h"

namespace ti {

std::optional<std::uint64_t> say_if_cut_short(Session& session, BytesView image_file,
                                              unsigned total_sectors,
                                              std::optional<std::uint64_t> known_size) {
  try {
    std::uint64_t size = known_size ? *known_size : session.files.size(kImageChannel);
    if (std::optional<Bytes> line = cut_sector_image_line(image_file, total_sectors, size)) {
      session.diagnose(*line);
      session.record.note_damage();
    }
    return size;
  } catch (const RunTimeError&) {
    // An image whose size the host does not tell is read as always.
    return std::nullopt;
  }
}

}  // namespace ti
