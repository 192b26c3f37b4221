// SPDX-License-Identifier: MIT
#pragma once
// UNSPOOL's disk check (-c, --check): what is wrong with each disk's file system
// (disk/file_system_check.h) and, for a track image, which sectors are damaged or
// missing and what they hold, without writing a file.
//
//   Check of BAD.DSK
//     sector 5: the file descriptor record of GAME, in use, is marked free in the bitmap
//   BAD.DSK: 1 finding
//
// With -n, only the files named are checked; the findings of the whole disk (the volume
// block, the index's end, the bitmap's unused sectors) stay.
//
// A clean disk gives its head line and "NAME: nothing wrong". With --list=tsv the
// findings are the rows of one table for the whole run, after one row of heads:
// image, sectors, files, finding. The run ends with status 4 when any image has a
// finding. The table is standard output's data alone, as the catalogue's (its rows end
// in a line feed; the banner and other lines go to the error stream). An image of the
// wrong kind is reported as extraction reports it.
#include <string_view>

#include "batch/batch.h"
#include "disk/file_system.h"
#include "disk/file_system_check.h"
#include "unspool/file_choice.h"

namespace ti {

inline constexpr std::string_view kCheckOption = "--check";

// The per-image procedure under --check.
Outcome check_disk(Session& session, const ImageName& image);

// The row of heads of the tab-separated form.
Bytes check_heads();

// Whether a finding is for the run when -n names files: one of the whole disk, or one
// that concerns a file the choice takes.
bool for_the_files_taken(const CheckFinding& finding, const FileSystem& disk, FileChoice& choice);

}  // namespace ti
