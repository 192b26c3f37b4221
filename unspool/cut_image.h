// SPDX-License-Identifier: MIT
#pragma once
// A sector image shorter than the total of sectors its volume information block gives
// has lost its end. Unpacking and the catalogue say so alike, once, on the error stream,
// and the run ends with the status of damage; what the image holds is read as always.
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "batch/batch.h"

namespace ti {

// Compares the size of the image open on the image channel with total sectors, and
// returns the size. An image whose size the host does not tell is taken as whole (and
// none is returned). known_size: the size of an image read whole already, which needs
// no look-up.
std::optional<std::uint64_t> say_if_cut_short(Session& session, BytesView image_file,
                                              unsigned total_sectors,
                                              std::optional<std::uint64_t> known_size = std::nullopt);

}  // namespace ti
