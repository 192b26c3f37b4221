// SPDX-License-Identifier: MIT
#pragma once
// What is wrong with a disk's file system (file_system.h), each finding naming the
// sectors and the files concerned:
//
//   the volume information block: a name that is no TI name, a total of sectors other
//     than the image holds, sectors a track, tracks and sides that do not give the
//     total, a density that does not go with the sectors a track, a mark other than "DSK";
//   the file descriptor index: cut short or without an end mark, entries out of name
//     order, two entries of one name or one sector, an entry beyond the disk, a
//     descriptor that cannot be read;
//   each descriptor: a name that is no TI name, a type of no known file, a record length
//     that its records per sector do not fit, a count of sectors other than its chain's,
//     more level-3 records than its sectors hold, a chain past the disk or going back;
//   the map: sectors claimed twice (by two files, by a chain that comes back over
//     itself, by a file and the index or a descriptor);
//   the bitmap: sectors in use marked free; sectors marked in use that nothing uses
//     (counted, in runs), where every descriptor could be read.
//
// Not findings, since TI controllers and the common tools write them: fixed records
// with an end-of-file offset; variable records of 255 bytes with 0 records a sector (and
// generally records a sector anywhere from what variable records, with their length
// bytes, need up to what fixed ones of that length would); DIS/FIX 1 with 0 records a
// sector (256 do not fit the byte); a chain of all 76 runs, without an end mark;
// descriptors whose sectors to spare exceed their records; bytes 17-19 of the volume
// block left 0 by older formatters.
#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "disk/file_system.h"

namespace ti {

struct CheckFinding {
  Bytes sectors;  // "5", "176-177", "40-41, 50"; empty for none in particular
  Bytes files;    // the TI names concerned, ", " between them; empty for none
  Bytes text;     // what is wrong, in words
  // Whether what a file holds is changed by it (a sector shared, a chain past the disk):
  // unpacking says so too.
  bool changes_contents = false;
  // Whether it is a chain that runs past the disk's total of sectors.
  bool past_the_disk = false;
  // The files concerned (those of files), as indexes into FileSystem::files(); none for
  // a finding of the whole disk.
  std::vector<unsigned> file_numbers{};
};

// The finding as one console line: "sectors 176-177: " and its text.
Bytes finding_line(const CheckFinding& finding);

// Receives each finding in turn: the check keeps none, whatever their number.
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  virtual void found(const CheckFinding& finding) = 0;
};

// image_bytes: the size of the sector image (of a track image, the sector image it
// holds), or none where it cannot be told.
void check_file_system(const FileSystem& disk, std::optional<std::uint64_t> image_bytes,
                       FindingSink& sink);

// Whether a name field (a file's or the volume's, blank-padded) holds a TI name: 1 to
// 10 printable ASCII characters other than "." and the blank, blanks only after them.
bool valid_ti_name(BytesView field);

// "5", "5-7": the words for a run of sectors.
Bytes sector_run(unsigned first, unsigned count);

}  // namespace ti
