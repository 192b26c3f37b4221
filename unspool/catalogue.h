// SPDX-License-Identifier: MIT
#pragma once
// UNSPOOL's catalogue (-l, --list): what is on a disk, without unpacking it.
//
// For each image: its volume name and geometry, its total and free sectors, then one row
// per file of the file descriptor index, in index order, with the TI name, the host
// name it would be written under, its type and protection, its sectors and its level-3
// record count:
//
//   Catalogue of GAMES.V9
//   Volume GAMES: 1 side, single density, 40 tracks, 9 sectors a track
//   Sectors: 360 in all, 340 free
//   Name        Host name    Type         P  Sectors  Records
//   LOAD        LOAD         PROGRAM      P       33        0
//   GAME/1      GAME.1       DIS/VAR 80            4        3
//
// The columns have fixed widths, so the rows line up on a terminal and in a file alike.
// --list=tsv gives the same rows tab-separated after a header row, each row led by the
// image's name, for scripts.
//
// Nothing is written besides the console lines. An image of the wrong kind is reported
// as extraction reports it, and stops the batch; damage (an index without an end mark, a
// record or a data chain beyond the end of the image) is named on the error stream, one
// line each, and what can still be read is listed: the run then ends with status 4.
#include "base/bytes.h"
#include "batch/batch.h"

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
  unsigned records = 0;
};

// A field of a tab-separated row: a name from the disk may hold any byte, and a tab or
// line end of its own would split the row; each becomes "?".
Bytes tsv_field(BytesView text);

// The line of column heads, and the line of one file. image is the image's name as the
// progress lines show it (the first column of the tsv form).
Bytes catalogue_heads(CatalogueForm form);
Bytes catalogue_row(CatalogueForm form, BytesView image, const CatalogueEntry& entry);

// The per-image procedure under --list.
Outcome list_catalogue(Session& session, const ImageName& image);

}  // namespace ti
