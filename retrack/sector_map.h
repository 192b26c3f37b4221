// SPDX-License-Identifier: MIT
#pragma once
// The sector map of -m: one row per track of the image read (side 0, then side 1), one
// sign per sector, the files a track's damage hurts, and the totals. Both conversions
// keep one, whatever they write.
#include <array>
#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "batch/batch.h"
#include "disk/track_damage.h"
#include "disk/track_layout.h"
#include "disk/track_reader.h"
#include "flux/flux_track_image.h"

namespace ti {

class SectorMap {
 public:
  explicit SectorMap(bool wanted) : wanted_(wanted) {}
  // Forgets what was added, for a reader that starts again.
  void clear();
  // Track t's signs, and the files its damaged sectors hurt. flux: the flux image the
  // track was read from, whose sectors read good only in a later turn are marked R.
  void add(const TrackSectors& track, std::uint64_t t, const DamageNames& names,
           const FluxTrackImage* flux);
  void print(Session& session, BytesView image, const TrackImageReader& reader,
             const SectorImageOrder& order, unsigned per_track, bool flux) const;

 private:
  bool wanted_;
  Bytes signs_;  // one sign per sector of the disk, at most 64 KiB
  std::vector<Bytes> hurt_;  // per track: the files its damage hurts
  std::uint64_t later_ = 0;  // good sectors read good only in a later revolution
  // Sectors of each state among those added: the totals of what the map shows, however
  // often the tracks are read again to be written.
  std::array<std::uint64_t, kSectorStates> totals_{};
};

}  // namespace ti
