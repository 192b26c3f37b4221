// SPDX-License-Identifier: MIT
#pragma once
// The sector image of one conversion on its way to channel 2.
//
// The converter hands over the tracks in the order of the track image. A disk whose
// second side comes out end for end (reverse_second_side.h) gets it put in order here
// when everything from the second side's first block on fits in kHeldLimit bytes: the
// blocks before it go straight to the file, the rest is kept back in memory and written
// once, in its final order, when the last track is converted. So every byte of the output
// is written once and nothing is read back, and a run stopped half way leaves a sector
// image that is short, never one of full size in the wrong order.
//
// Larger disks are written as they come, to a file opened for reading too, and the pass
// reorders the second side of that file in place afterwards, as the format was meant to
// be converted.
//
// What a failing image leaves is the same either way: when the conversion fails, what
// was kept back is written out as it came, so the output holds every whole track
// converted before the failure in the order of the track image.
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "files/files.h"
#include "retrack/reverse_second_side.h"

namespace ti {

class SectorImageWriter {
 public:
  // Well under the tools' memory goal: a double-sided disk of 80 tracks of 18 sectors a
  // side keeps 368 KB here.
  static constexpr std::uint64_t kHeldLimit = 1024 * 1024;

  // run: the second side's blocks, none when the disk has none to reorder; full_size:
  // the length of the sector image when every track is converted.
  SectorImageWriter(Files& files, std::optional<BlockRun> run, std::uint64_t block_length,
                    std::uint64_t full_size);
  ~SectorImageWriter();
  SectorImageWriter(const SectorImageWriter&) = delete;
  SectorImageWriter& operator=(const SectorImageWriter&) = delete;

  // Whether the second side is left to the pass on the file (the disk is too large to
  // keep it here): the output must then be opened for reading and writing.
  bool leaves_pass_to_file() const { return run_.has_value() && !holds_; }

  // Appends the next bytes of the conversion.
  void append(BytesView data);
  // The conversion is complete: what was kept back is put in its final order and written.
  void complete();
  // The conversion failed: what was kept back is written as it came. A failure of these
  // writes is not raised: the report is of the failure that stopped the conversion.
  void write_out_as_received() noexcept;

 private:
  void write_held();

  Files& files_;
  std::optional<BlockRun> run_;
  std::uint64_t block_length_;
  bool holds_ = false;
  bool placed_ = false;  // what is held has been put in its final order
  std::uint64_t held_from_ = 0;  // the offset of the first byte kept back
  std::uint64_t written_ = 0;    // bytes appended so far
  Bytes& held_;  // memory that one image after the other uses
};

}  // namespace ti
