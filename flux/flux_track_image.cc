// SPDX-License-Identifier: MIT
#include "flux/flux_track_image.h"

#include <algorithm>
#include <cstring>

#include "disk/track_layout.h"
#include "flux/phase_locked_loop.h"
#include "flux/recording.h"

namespace ti {
namespace {

constexpr std::size_t kCellsPerByte = 16;
constexpr std::size_t kIdRecord = 1 + kIdFieldSize + kCheckBytesSize;
constexpr std::size_t kDataRecord = 1 + kDataFieldSize + kCheckBytesSize;
// The most transitions apart, in cells, that each recording puts two transitions.
constexpr unsigned kFmLongestRun = 2;
constexpr unsigned kMfmLongestRun = 4;
// The gap laid out between fields: bytes that never read as a mark, as the cell decoder
// writes them.
constexpr std::size_t kGap = 8;
constexpr unsigned char kFmGapByte = 0x00;
constexpr unsigned char kMfmGapByte = 0x4E;
// The check bytes that stand for no check.
constexpr unsigned char kNoCheckByte = 0xF7;
// The largest count of tracks a side that a volume information block may claim and be
// believed: more than any drive steps.
constexpr unsigned kMostTracksASide = 84;
constexpr std::size_t kSectorNumbers = 256;

std::size_t track_length_of(Encoding encoding) {
  return encoding == Encoding::mfm ? kMfmTrackLength : kFmTrackLength;
}

// What the check bytes of a field whole in the track say; record: its mark byte.
Check check_of(const DecodedField& field, const unsigned char* record, std::size_t field_size) {
  if (field.good) return Check::good;
  const unsigned char* check = record + 1 + field_size;
  return check[0] == kNoCheckByte && check[1] == kNoCheckByte ? Check::none : Check::bad;
}

}  // namespace

FluxTrackImage::FluxTrackImage(TrackSource& file, FluxFormat format)
    : image_(open_flux_image(file, format)) {
  find_geometry();
}

void FluxTrackImage::decode(unsigned cylinder, unsigned head, Encoding encoding, unsigned slot) {
  image_->read_track(cylinder, head, flux_);
  transitions_ += flux_.intervals.size();
  turn_cells_.clear();
  const bool mfm = encoding == Encoding::mfm;
  const std::size_t turns = std::max<std::size_t>(1, flux_.turn_ends.size());
  // Room for every turn's fields, and one track more for the fields cut short.
  std::vector<char>& fields_bytes = fields_bytes_[slot];
  fields_bytes.resize(track_length_of(encoding) * (turns + 1));
  if (flux_.empty()) {
    cells_.clear();
  } else {
    const double cell_ticks =
        (mfm ? kMfmCellNs : kFmCellNs) * time_scale(flux_) / flux_.tick_ns;
    PhaseLockedLoop loop(cell_ticks, mfm ? kMfmLongestRun : kFmLongestRun);
    unsigned char* room =
        cells_.room_for(loop.most_cells(flux_.total_ticks, flux_.intervals.size()));
    std::size_t from = 0;
    for (std::size_t end : flux_.turn_ends) {
      loop.feed(flux_.intervals.data() + from, end - from, room);
      turn_cells_.push_back(loop.cells());
      from = end;
    }
    loop.finish(room);
    cells_.set_size(loop.cells());
  }
  decoder_.decode(cells_, encoding, fields_bytes.data(), fields_bytes.size());
}

void FluxTrackImage::weigh(unsigned slot, unsigned first_turn, int cylinder) {
  if (slot == 0) {
    copies_.fill(Copy{});
    weighed_.start(kSectorNumbers, false, Alike::first_recording);
  }
  const std::vector<DecodedField>& fields = decoder_.fields();
  const auto* base = reinterpret_cast<const unsigned char*>(fields_bytes_[slot].data());
  std::size_t turn = 0;
  auto turn_of_cell = [&](std::size_t cell) {
    while (turn + 1 < turn_cells_.size() && cell >= turn_cells_[turn]) ++turn;
    return static_cast<unsigned char>(std::min<std::size_t>(first_turn + turn + 1, 255));
  };

  // An ID field and the data field behind it, if any, as one copy of its sector.
  auto offer = [&](const DecodedField& id, const DecodedField* data) {
    Copy copy;
    copy.id = base + id.offset;
    if (cylinder >= 0 && copy.id[1] != cylinder) return;  // the twin's ID fields: another track
    copy.turn = turn_of_cell(id.cell);
    SectorCopy weighed{.id_check = check_of(id, copy.id, kIdFieldSize), .source = copy.turn};
    if (data) {
      copy.data = base + data->offset;
      weighed.data = reinterpret_cast<const char*>(copy.data + 1);
      if (data->cut) {
        const std::size_t body = data->cell + kCellsPerByte;
        const std::size_t have = cells_.size() > body ? (cells_.size() - body) / kCellsPerByte : 0;
        copy.data_size = 1 + std::min(have, kDataRecord - 1);
        copy.cut = weighed.cut = true;
        weighed.data_check = Check::bad;
      } else {
        copy.data_size = kDataRecord;
        weighed.data_check = check_of(*data, copy.data, kDataFieldSize);
      }
    }
    const unsigned s = copy.id[3];  // mark, cylinder, side, sector number
    if (weighed_.offer(s, weighed)) copies_[s] = copy;
  };

  const DecodedField* pending = nullptr;  // an ID field waiting for its data field
  for (const DecodedField& field : fields) {
    if (field.mark == kIdMark) {
      if (pending) offer(*pending, nullptr);
      pending = field.cut ? nullptr : &field;
    } else if (pending) {
      offer(*pending, &field);
      pending = nullptr;
    }
  }
  if (pending) offer(*pending, nullptr);
}

// The copies kept laid out as one PC99 track, in ascending sector order; a data field
// cut short at the very end, so that the reader finds it cut by its track's end.
void FluxTrackImage::lay_out_track(char* out) const {
  const bool mfm = encoding_ == Encoding::mfm;
  const std::size_t sync = mfm ? kMfmSyncCount : 0;
  std::memset(out, mfm ? kMfmGapByte : kFmGapByte, track_length_);
  std::size_t at = kGap;
  std::size_t end = track_length_;
  auto put = [&](std::size_t where, const unsigned char* record, std::size_t n) {
    std::memset(out + where, static_cast<char>(kMfmSync), sync);
    std::memcpy(out + where + sync, record, n);
  };
  for (const Copy& copy : copies_) {
    if (!copy.id) continue;
    const bool cut = copy.cut;
    const std::size_t id_need = sync + kIdRecord + kGap;
    const std::size_t data_need = copy.data ? sync + copy.data_size + (cut ? 0 : kGap) : 0;
    if (at + id_need + data_need > end) break;  // no room left: the rest is missing
    put(at, copy.id, kIdRecord);
    at += id_need;
    if (!copy.data) continue;
    if (cut) {
      end -= data_need;
      put(end, copy.data, copy.data_size);
    } else {
      put(at, copy.data, copy.data_size);
      at += data_need;
    }
  }
}

void FluxTrackImage::find_geometry() {
  // The recording: as the flux's timing says, unless only the other finds ID fields.
  image_->read_track(0, 0, flux_);
  const Encoding guess = looks_mfm(flux_) ? Encoding::mfm : Encoding::fm;
  auto ids_found = [&] {
    for (const DecodedField& f : decoder_.fields())
      if (f.mark == kIdMark && f.good) return true;
    return false;
  };
  encoding_ = guess;
  decode(0, 0, guess);
  if (!ids_found()) {
    const Encoding other = guess == Encoding::mfm ? Encoding::fm : Encoding::mfm;
    decode(0, 0, other);
    if (ids_found())
      encoding_ = other;
    else
      decode(0, 0, guess);
  }
  weigh(0, 0, -1);
  track_length_ = track_length_of(encoding_);
  turns_ = static_cast<unsigned>(std::max<std::size_t>(1, flux_.turn_ends.size()));

  // The disk's tracks a side and sides from its volume information block, sector 0.
  unsigned tracks = 0, sides_field = 0;
  const Copy& vib = copies_[0];
  if (vib.data && vib.data_size > 1 + 18) {
    const unsigned char* v = vib.data + 1;
    const unsigned total = v[10] << 8 | v[11];
    const unsigned per_track = v[12];
    if (per_track) tracks = total / per_track;
    per_track_ = per_track;
    sides_field = v[18];
  }
  bool side_1 = false;
  for (unsigned c = 0; c < image_->cylinders(); ++c) side_1 |= image_->has_track(c, 1);
  sides_ = sides_field == 1 || sides_field == 2 ? sides_field : (side_1 ? 2 : 1);
  unsigned per_side = (tracks + sides_ - 1) / sides_;
  if (per_side == 0 || per_side > kMostTracksASide)
    per_side = std::min(image_->cylinders(), kMostTracksASide);
  tracks_per_side_ = per_side;
  // A 40-track disk captured in an 80-track drive: room for twice its cylinders (the last
  // perhaps left out), and cylinder 2's ID fields say 1. Disk cylinder k is then read at
  // 2k, whatever lies between (a second copy, nothing, noise).
  if (image_->cylinders() + 1 >= 2 * per_side && per_side > 1) {
    decode(2, 0, encoding_);
    for (const DecodedField& f : decoder_.fields()) {
      if (f.mark != kIdMark || !f.good) continue;
      step_ = fields_bytes_[0][f.offset + 1] == 1 ? 2 : 1;
      break;
    }
  }

  const std::uint64_t tracks_laid_out = std::uint64_t{sides_} * tracks_per_side_;
  size_ = tracks_laid_out * track_length_;
  built_.assign(size_, 0);
  made_.assign(tracks_laid_out, false);
  turn_of_.assign(tracks_laid_out * kSectorNumbers, 0);
}

void FluxTrackImage::build(std::uint64_t t) {
  const auto cylinder = static_cast<unsigned>(t % tracks_per_side_) * step_;
  const auto head = static_cast<unsigned>(t / tracks_per_side_);
  decode(cylinder, head, encoding_, 0);
  weigh(0, 0, -1);
  // Double-stepped: the cylinder after holds the track again, or nothing, or noise; its
  // copies are more turns, weighed when this one left a sector without a good copy. Its
  // ID fields must name the disk's cylinder.
  bool all_good = per_track_ > 0;
  for (unsigned s = 0; s < per_track_; ++s) all_good &= !is_damage(weighed_.state(s));
  if (step_ == 2 && !all_good) {
    decode(cylinder + 1, head, encoding_, 1);
    weigh(1, turns_, static_cast<int>(cylinder / 2));
  }
  lay_out_track(built_.data() + t * track_length_);
  for (std::size_t s = 0; s < kSectorNumbers; ++s)
    turn_of_[t * kSectorNumbers + s] = copies_[s].turn;
  made_[t] = true;
}

std::size_t FluxTrackImage::read_at(std::uint64_t offset, char* buffer, std::size_t n) {
  if (offset >= size_) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  if (n == 0) return 0;
  for (std::uint64_t t = offset / track_length_; t <= (offset + n - 1) / track_length_; ++t)
    if (!made_[t]) build(t);
  std::memcpy(buffer, built_.data() + offset, n);
  return n;
}

unsigned FluxTrackImage::turn_of(std::uint64_t t, unsigned s) const {
  const std::uint64_t at = t * kSectorNumbers + s;
  return at < turn_of_.size() ? turn_of_[at] : 0;
}

}  // namespace ti
