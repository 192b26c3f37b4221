// SPDX-License-Identifier: MIT
#include "disk/track_sector_reader.h"

#include <cstring>
#include <optional>

#include "disk/sector_layout.h"

namespace ti {

std::size_t TrackImageSectorReader::read_sector(std::uint32_t n, char* out) {
  if (sectors_per_track_ == 0) return 0;
  std::uint64_t block = n / sectors_per_track_;
  if (block >= order_.block_count()) return 0;
  std::optional<std::uint64_t> track = order_.track_of_block(block);
  if (!track || *track >= reader_.track_count()) return 0;
  // A track refused by a reader that read the image as it lies is read again, surveyed.
  const TrackSectors* read = &reader_.read_track(*track);
  if (reader_.refused()) read = &reader_.read_track(*track);
  const TrackSectors& sectors = *read;
  unsigned s = n % sectors_per_track_;
  if (s >= sectors.sector_count()) return 0;
  SectorState state = sectors.state(s);
  if (state == SectorState::no_id_field || state == SectorState::no_data_field) return 0;
  std::memcpy(out, sectors.data(s), kSectorSize);
  return kSectorSize;
}

}  // namespace ti
