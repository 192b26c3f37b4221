// SPDX-License-Identifier: MIT
#include "unspool/track_image_sectors.h"

#include <algorithm>
#include <cstring>

#include "base/run_time_error.h"
#include "disk/sector_layout.h"
#include "disk/track_damage.h"
#include "disk/track_sector_reader.h"
#include "disk/track_walk.h"
#include "files/files.h"
#include "flux/flux_damage.h"

namespace ti {
namespace {

unsigned char byte_at(BytesView bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

}  // namespace

std::uint64_t TrackImageSectors::ChannelSource::size() {
  return whole_ ? whole_->size() : files_.size_at_open(kImageChannel);
}

std::size_t TrackImageSectors::ChannelSource::read_at(std::uint64_t offset, char* buffer,
                                                      std::size_t n) {
  if (!whole_) return files_.read_at(kImageChannel, offset, buffer, n);
  if (offset >= whole_->size()) return 0;
  BytesView got = whole_->substr(static_cast<std::size_t>(offset), n);
  std::memcpy(buffer, got.data(), got.size());
  return got.size();
}

bool TrackImageSectors::open(Session& session, BytesView image_name,
                             std::optional<BytesView> whole, bool say_damage) {
  source_.emplace(session.files, whole);
  TrackImageReader& reader = TrackImageReader::for_the_run();
  Bytes refusal;
  if (!input_.open(*source_, refusal)) {
    session.diagnose(Bytes(image_name) + ": is " + refusal + ", which is not read");
    return false;
  }
  reader.open(input_.tracks());
  current_track_.reset();
  sectors_ = nullptr;
  std::optional<BytesView> found = reader.first_data_field();
  if (!found || found->size() <= static_cast<std::size_t>(vib::sectors_per_track)) return false;
  BytesView field = *found;
  if (!volume_check(field.substr(vib::volume_mark, vib::volume_mark_size))) return false;
  unsigned total = big_endian_value(byte_at(field, vib::total_sectors),
                                    byte_at(field, vib::total_sectors + 1));
  sectors_per_track_ = byte_at(field, vib::sectors_per_track);
  DiskSides sides;
  if (field.size() > static_cast<std::size_t>(vib::sides)) {
    sides.tracks_per_side = byte_at(field, vib::tracks_per_side);
    sides.sides = byte_at(field, vib::sides);
  }
  // Whole tracks only, and a division by zero as retrack fails on it.
  if (sectors_per_track_ == 0) raise_error(total == 0 ? err::overflow : err::division_by_zero);
  const unsigned tracks = total / sectors_per_track_;

  reader.lay_out(tracks, sectors_per_track_, second_side_blocks(total, sectors_per_track_, sides));
  // A flux image double-stepped is read as its disk's own tracks: the reader sees none.
  if (input_.flux() && input_.flux()->double_stepped())
    session.diagnose(double_stepped_line(image_name, tracks));
  bool damaged = false;
  DamageNames names;
  // Every track once, in the image's order, for its damage: retrack's lines (for the
  // check, the pass alone, which settles the layout; each_damaged_sector names them).
  order_.emplace(tracks, reader.second_side());
  Bytes damage_line;  // its storage serves every line
  TrackWalk walk;
  walk.layout_line = [&](BytesView line, bool damage) {
    session.diagnose(line);
    damaged = damaged || damage;
  };
  walk.track = [&](std::uint64_t t, const TrackSectors& track) {
    sectors_ = &track;
    current_track_ = t;
    if (!track.damaged() || !say_damage) return;
    // The file system, read for the lines, takes the track buffer: the track again.
    names.ensure(t);
    damaged = true;
    each_track_damage_line(damage_line, image_name, track, sectors_per_track_, t, names,
                           input_.flux(),
                           [&](BytesView line, bool on_console) { session.say(line, on_console); });
  };
  walk_tracks(reader, image_name, tracks, sectors_per_track_, *order_, names, walk);
  block_length_ = std::uint64_t{sectors_per_track_} * kSectorSize;
  size_ = order_->block_count() * block_length_;
  if (std::optional<CutImage> cut = reader.cut_image(); cut && say_damage) {
    names.ensure(std::nullopt);
    session.diagnose(cut_image_line(image_name, *cut, tracks, names));
    damaged = true;
  }
  if (damaged) session.record.note_damage();
  return true;
}

void TrackImageSectors::each_damaged_sector(
    BytesView image_name,
    const std::function<void(std::optional<std::uint64_t> sector, BytesView line)>& each) {
  TrackImageReader& reader = TrackImageReader::for_the_run();
  const Bytes led = Bytes(image_name) + ": ";
  Bytes line;  // its storage serves every line
  for (std::uint64_t t = 0; t < reader.track_count(); ++t) {
    const TrackSectors& track = reader.read_track(t);
    sectors_ = &track;
    current_track_ = t;
    if (!track.damaged()) continue;
    SectorImageOrder::Blocks blocks = order_->blocks_of_track(t);
    for (unsigned s = 0; s < sectors_per_track_; ++s) {
      if (sector_damage_words(line, image_name, track, s, t) == DamageLine::none) continue;
      // The console's line is indented, the error stream's led by the image's name.
      BytesView words(line);
      if (words.substr(0, led.size()) == led) words.remove_prefix(led.size());
      words.remove_prefix(std::min(words.size(), words.find_first_not_of(' ')));
      for (unsigned b = 0; b < blocks.count; ++b)
        each(blocks.block[b] * sectors_per_track_ + s, words);
    }
  }
  // The tracks an image cut short does not reach: one line for them all.
  if (std::optional<CutImage> cut = reader.cut_image()) {
    line = cut_image_line(image_name, *cut, reader.track_count(), DamageNames());
    BytesView words(line);
    if (words.substr(0, led.size()) == led) words.remove_prefix(led.size());
    each(std::nullopt, words);
  }
}

bool TrackImageSectors::mfm() const { return TrackImageReader::for_the_run().mfm(); }

std::size_t TrackImageSectors::read_sector(std::uint64_t n, char* out) {
  // The reader's buffer moves to the sector's track: what read_at held is gone.
  current_track_.reset();
  sectors_ = nullptr;
  if (n > UINT32_MAX) return 0;
  TrackImageSectorReader sectors(TrackImageReader::for_the_run(), *order_, sectors_per_track_);
  return sectors.read_sector(static_cast<std::uint32_t>(n), out);
}

std::size_t TrackImageSectors::read_at(std::uint64_t offset, char* dst, std::size_t n) {
  std::size_t done = 0;
  while (done < n && offset < size_) {
    const std::uint64_t block = offset / block_length_;
    const std::uint64_t in_block = offset % block_length_;
    const auto sector = static_cast<unsigned>(in_block / kSectorSize);
    const std::size_t in_sector = in_block % kSectorSize;
    const std::size_t count = std::min<std::size_t>(n - done, kSectorSize - in_sector);
    std::optional<std::uint64_t> track = order_->track_of_block(block);
    if (!track) {
      std::memset(dst + done, 0, count);  // a block of the second side that no track fills
    } else {
      if (current_track_ != track || !sectors_) {
        sectors_ = &TrackImageReader::for_the_run().read_track(*track);
        current_track_ = track;
      }
      std::memcpy(dst + done, sectors_->data(sector) + in_sector, count);
    }
    done += count;
    offset += count;
  }
  return done;
}

}  // namespace ti
