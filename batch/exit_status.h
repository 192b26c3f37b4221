// SPDX-License-Identifier: MIT
#pragma once
// Exit statuses: a calling script can tell a clean run from a failed or stopped one.

namespace ti {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;  // after a failure report
inline constexpr int kExitStopped = 2;  // an image of the wrong kind ended the batch
inline constexpr int kExitNothingMatched = 3;  // an argument's listing named no image

}  // namespace ti
