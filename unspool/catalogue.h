// SPDX-License-Identifier: MIT
#pragma once
// UNSPOOL's catalogue (-l, --list): what is on a disk, without unpacking it.
//
// For each image: its volume name and geometry, its total and free sectors, then one row
// per file of the file descriptor index (those that -n names, when it is given), in
// index order, with the TI name, the host name it would be written under, its type and
// protection, its sectors, its records (counted in its sectors: a variable file's
// level-3 count is one of sectors), the bytes that --plain would write of it, and the
// dates of its creation and last update where its descriptor holds them:
//
//   Catalogue of GAMES.V9
//   Volume GAMES: 1 side, single density, 40 tracks, 9 sectors a track
//   Sectors: 360 in all, 340 free
//   Name        Host name    Type         P  Sectors  Records    Bytes  Created     Updated
//   LOAD        LOAD         PROGRAM      P       33        0     8400
//   GAME/1      GAME.1       DIS/VAR 80            4       18     1213  2022-02-28  2022-02-28
//
// The columns have fixed widths, so the rows line up on a terminal and in a file alike.
// --list=tsv writes the table alone on standard output for scripts: one header row for
// the run, then the same rows tab-separated with line feeds, each led by the image's
// name and its volume name, the times in full (ISO 8601, empty where there is none).
// Its banner and every other line of the run go to the error stream.
//
// No file is written. An image of the wrong kind is reported as extraction reports it,
// and stops the batch; damage (an index without an end mark, a record or a data chain
// beyond the end of the image) is named on the error stream, one line each, and what can
// still be read is listed: the run then ends with status 4.
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "batch/batch.h"
#include "disk/time_stamp.h"

namespace ti {

inline constexpr std::string_view kListOption = "--list";

enum class CatalogueForm { aligned, tsv };

// One row of the catalogue.
struct CatalogueEntry {
  Bytes ti_name;
  Bytes host_name;
  Bytes type;  // "PROGRAM", "DIS/VAR 80", ...
  bool protect = false;
  unsigned sectors = 0;
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;  // of the plain contents
  std::optional<TimeStamp> created, updated;
};

// A field of a tab-separated row: a name from the disk may hold any byte, and a tab or
// line end of its own would split the row; each becomes "?".
Bytes tsv_field(BytesView text);

// The line of column heads, and the line of one file, without a line end. image is the
// image's name as the progress lines show it, volume its volume name (the first two
// columns of the tsv form).
Bytes catalogue_heads(CatalogueForm form);
Bytes catalogue_row(CatalogueForm form, BytesView image, BytesView volume,
                    const CatalogueEntry& entry);

// The per-image procedure under --list.
Outcome list_catalogue(Session& session, const ImageName& image);

}  // namespace ti
