// SPDX-License-Identifier: MIT
#pragma once
// Exit statuses: a calling script can tell a clean run from a failed, stopped or damaged
// one. When several apply to one run, the most severe wins, in this order:
// 1, 2, 3, 4 (and 64, a command line that names no run at all, stands alone).

namespace ti {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;  // after a failure report
inline constexpr int kExitStopped = 2;  // an image of the wrong kind ended the batch
inline constexpr int kExitNothingMatched = 3;  // an argument's listing named no image
inline constexpr int kExitDamage = 4;   // done, but something was lost or damaged
inline constexpr int kExitUsage = 64;   // an option that the tool does not know

// The more severe of two statuses of the same run.
constexpr int more_severe(int a, int b) {
  if (a == kExitNormal) return b;
  if (b == kExitNormal) return a;
  return a < b ? a : b;
}

}  // namespace ti
