// SPDX-License-Identifier: MIT
#include "flux/flux_damage.h"

#include <string>

namespace ti {

// Builds the text without a line end, printing sector, track and turn exactly as passed, with no
// offset added to any number.
Bytes best_copy_line(BytesView image, unsigned s, std::uint64_t t, unsigned turn, unsigned turns) {
  return Bytes(image) + ": sector " + std::to_string(s) + " on track " + std::to_string(t) +
         ": no revolution of " + std::to_string(turns) +
         " reads it good: the best copy kept, from revolution " + std::to_string(turn);
}

}  // namespace ti
