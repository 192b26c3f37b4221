// SPDX-License-Identifier: MIT
#pragma once
// An HFE image (hfe_header.h) read as the PC99 track image the track reader reads: each
// side's cells of a cylinder decoded on demand (cells/cell_decoder.h) into one track of
// fixed length, side 0's cylinders first, then side 1's, as a PC99 image orders them.
// What the reader does with a PC99 image (damage, copies, double-stepped images of 80
// cylinders, the sector map) it then does with HFE alike.
//
// Version 3 puts opcodes among the cell bytes, each a byte no FM or MFM recording holds
// (its value read from the most significant bit; in the file, read from the least, 0xF1
// stands as 0x8F): 0xF0 nothing, 0xF1 the index, 0xF2 a bit rate (one byte follows),
// 0xF3 skip cells (a count follows, read the same way: that many of the first cells of
// the byte after it are left out), 0xF4 eight cells of random value (weak bits: here a
// fixed sequence of each track, so that every reading agrees).
//
// Side 1's track of a cylinder is decoded with side 0's, from the same bytes of the file,
// and kept until it is read: the reader asks for side 0's cylinders first, then side
// 1's, and each byte of the file is so read once (for up to kKeptCylinders cylinders:
// some 580 KB at most, whatever the file).
//
// The recording is the header's; where the first track holds no field with good check
// bytes in it but does in the other, the other (a tool that wrote the wrong code). Cylinders the track list
// lacks, or whose data the file lacks, read as tracks without cells: every sector
// missing.
//
//   HfeTrackSource hfe;
//   Bytes refusal;
//   if (!hfe.open(file, refusal)) ...;   // refusal: why it is not read
//   reader.open(hfe);                    // a TrackSource like a PC99 image's file
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "cells/cell_decoder.h"
#include "cells/cell_stream.h"
#include "disk/track_reader.h"
#include "formats/hfe_header.h"

namespace ti {

class HfeTrackSource : public TrackSource {
 public:
  // Reads the header and track list of the HFE image in file. False, with refusal
  // saying why, for a version or encoding it does not read.
  bool open(TrackSource& file, Bytes& refusal);
  const HfeHeader& header() const { return header_; }
  Encoding encoding() const { return encoding_; }
  std::size_t track_length() const { return track_length_; }

  // The PC99 image: cylinders x sides tracks of track_length() bytes.
  std::uint64_t size() override;
  std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t n) override;

  // Every field the decoder found was checked, to know where to search on: the reader
  // takes the decoder's word for it.
  bool knows_checks() const override { return true; }
  std::optional<bool> check_known(std::uint64_t mark_offset) override;

  // The fields the decoder found in the last track read.
  const std::vector<DecodedField>& fields() const {
    return fields_kept_ ? kept_fields_[*fields_kept_] : decoder_.fields();
  }

  // The cylinders whose side 1 is kept when side 0 is decoded.
  static constexpr unsigned kKeptCylinders = 84;

 private:
  struct Entry {
    std::uint64_t offset = 0;
    std::size_t length = 0;
  };
  void use_encoding(Encoding encoding);  // and the PC99 track length it takes
  void decode(std::uint64_t track);  // a track of the PC99 order, into track_
  void decode(std::uint64_t track, char* into);
  void read_side(unsigned cylinder, unsigned side);

  TrackSource* file_ = nullptr;
  HfeHeader header_;
  Encoding encoding_ = Encoding::fm;
  std::size_t track_length_ = 0;
  std::vector<Entry> entries_;
  std::vector<unsigned char> raw_;  // bytes of the file from raw_begin_ on
  std::uint64_t raw_begin_ = 0;
  std::size_t raw_got_ = 0;         // of them, those the file held
  std::vector<unsigned char> side_;        // one side's bytes, in order
  std::vector<unsigned char> cell_bytes_;  // its cells, eight a byte
  CellStream bits_;                 // one side's HFE bits, opcodes applied
  CellStream cells_;                // its cells at the recording's rate
  CellDecoder decoder_;
  std::vector<char> track_;         // the decoded track
  std::optional<std::uint64_t> decoded_;
  // Side 1's decoded tracks, track_length_ bytes each, and their fields, for the
  // cylinders marked in kept_ready_; fields_kept_: the last track read was one of them.
  std::vector<char> kept_;
  std::vector<bool> kept_ready_;
  std::vector<std::vector<DecodedField>> kept_fields_;
  std::optional<unsigned> fields_kept_;
  // Each track's fields as decoded, for check_known: the place of the mark in the track
  // times two, plus one when its check bytes match; at most kChecksKept a track.
  static constexpr std::size_t kChecksKept = 64;
  void note_checks(std::uint64_t track);
  std::vector<std::vector<std::uint32_t>> checks_;
  std::uint64_t asked_track_ = 0, asked_begin_ = 0;  // the track check_known was last asked of
  std::size_t asked_field_ = 0;                       // the field after the one last asked
};

}  // namespace ti
