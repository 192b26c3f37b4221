// SPDX-License-Identifier: MIT
#pragma once
// A sector image shorter than the total of sectors its volume information block gives
// has lost its end. Every reader of sector images says so in the same words: the size
// it has, and the sectors and bytes it should have.
#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace ti {

// The line that says image_file is cut short, or none when size holds total_sectors.
std::optional<Bytes> cut_sector_image_line(BytesView image_file, unsigned total_sectors, std::uint64_t size);

}  // namespace ti
