// SPDX-License-Identifier: MIT
#pragma once
// The TI disk controllers' two recordings as flux shows them, at 300 rpm: FM (single
// density) in cells of 4 µs, MFM (double density) in cells of 2 µs. Both put transitions
// 4 and 8 µs apart; only MFM puts them 6 µs apart too (three of its cells, as in every
// gap byte 0x4E), which FM never does: the share of such intervals tells the two apart.
#include <cstddef>
#include <cstdint>

#include "flux/flux_track.h"

namespace ti {

inline constexpr double kFmCellNs = 4000;
inline constexpr double kMfmCellNs = 2000;
inline constexpr double kTurnNs = 200e6;  // one turn at 300 rpm

// How much longer than at 300 rpm the track's times run: its turn as measured over
// 200 ms, when that is a drive's speed (a 360 rpm drive, one off by a few percent);
// else 1.
double time_scale(const FluxTrack& track);

// Whether the track's flux is MFM's (else FM's), from at most its first 20,000 intervals.
bool looks_mfm(const FluxTrack& track);

}  // namespace ti
