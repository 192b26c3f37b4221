// SPDX-License-Identifier: MIT
#pragma once
// A flux image (flux_image.h) read as the PC99 track image of its disk, so that the one
// track reader (disk/track_reader.h) reads it as it reads every other.
//
// Each track goes its way up the chain once, when first read: its flux, every turn the
// image holds as one stream, through the phase-locked loop into cells; the cells into
// marks and fields (cells/cell_decoder.h); the fields weighed sector by sector, over the
// turns; the copy chosen of each sector laid out, in ascending order, as one track of a
// PC99 image (the check bytes as read, so that the reader finds each copy as it was).
//
// Turns weighed as every copy of a sector is (disk/sector_copies.h), each turn a
// recording: each sector from the first turn in which it reads with good check bytes;
// where none does, the copy that reads best (an intact ID field, then a data field whose
// check bytes match, then one that ends where it should; an ID field without its data
// field last), of equals the earlier turn's. Which turn each sector came from is kept
// for the sector map.
// In a double-stepped capture the turns of the cylinder between are more turns of the
// same track, weighed when the first cylinder leaves a sector without a good copy.
//
// The recording, FM or MFM, is told by the flux's timing (flux/recording.h) on the first
// track, and confirmed by the ID fields found in it (else the other recording is taken);
// the rate by the drive's own turn where the image measured it. The image laid out has
// the disk's tracks a side and sides as its volume information block gives them (the
// block is read first, from cylinder 0). A 40-track disk captured in an 80-track drive
// (room for twice its cylinders, and ID fields on cylinder 2 that say cylinder 1) is
// double-stepped: disk cylinder k is read at 2k, whatever the cylinders between hold (a
// second copy, nothing, noise).
//
// Memory: one track's flux, cells and fields at a time, and the laid out image of at most
// 2 x 168 tracks of PC99's length, kept as its tracks are made.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cells/cell_decoder.h"
#include "cells/cell_stream.h"
#include "disk/sector_copies.h"
#include "disk/track_reader.h"
#include "flux/flux_image.h"

namespace ti {

class FluxTrackImage : public TrackSource {
 public:
  // Opens the flux image in file (of the format that flux_format told): raises 5
  // "Illegal function call" with its cause when the header is not the format's.
  FluxTrackImage(TrackSource& file, FluxFormat format);

  std::uint64_t size() override { return size_; }
  std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t n) override;

  // The most turns a track of the image holds; in a double-stepped capture, those of
  // both cylinders that hold it (the second's counted after the first's).
  unsigned turns() const { return turns_ * step_; }
  // The turn (1 for the first) that sector s of track t (of the image laid out) was
  // taken from, for a track read already; 0 when none holds it.
  unsigned turn_of(std::uint64_t t, unsigned s) const;
  // Whether disk cylinder k is read at cylinder 2k of the flux image.
  bool double_stepped() const { return step_ == 2; }
  // The transitions decoded so far.
  std::uint64_t transitions() const { return transitions_; }

 private:
  // The copy kept of a sector in the track being weighed: pointers into fields_bytes_.
  struct Copy {
    const unsigned char* id = nullptr;    // its ID field's mark byte; none: no copy
    const unsigned char* data = nullptr;  // its data field's mark byte, or none
    std::size_t data_size = 0;            // the data record's bytes (fewer when cut)
    bool cut = false;                     // its data field cut short
    unsigned char turn = 0;               // 1 for the first
  };

  // Decodes a track into fields_bytes_[slot] and decoder_'s fields.
  void decode(unsigned cylinder, unsigned head, Encoding encoding, unsigned slot = 0);
  // Weighs the fields decoded into slot as copies, their turns counted from first_turn;
  // slot 0 starts afresh. cylinder: only ID fields that name it count (-1: all).
  void weigh(unsigned slot, unsigned first_turn, int cylinder);
  void lay_out_track(char* out) const;
  void build(std::uint64_t t);
  void find_geometry();

  std::unique_ptr<FluxImage> image_;
  Encoding encoding_ = Encoding::fm;
  std::size_t track_length_ = 0;
  unsigned turns_ = 1;
  unsigned tracks_per_side_ = 0;
  unsigned sides_ = 1;
  unsigned step_ = 1;  // flux cylinders a disk cylinder
  unsigned per_track_ = 0;  // sectors a track, from the volume information block
  std::uint64_t size_ = 0;
  std::uint64_t transitions_ = 0;

  FluxTrack flux_;
  CellStream cells_;
  std::vector<std::size_t> turn_cells_;  // the cell count at each turn's end
  CellDecoder decoder_;
  // The decoder's track of every turn together: of the track, and of its twin in a
  // double-stepped capture.
  std::array<std::vector<char>, 2> fields_bytes_;
  std::array<Copy, 256> copies_{};       // by sector number
  SectorCopies weighed_;                 // the same, weighed

  std::vector<char> built_;              // the image laid out, track by track
  std::vector<bool> made_;               // which of its tracks are made
  std::vector<unsigned char> turn_of_;   // per track and sector number
};

}  // namespace ti
