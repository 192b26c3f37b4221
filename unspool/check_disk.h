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
// A clean disk gives its head line and "NAME: nothing wrong". With --list=tsv the
// findings are the rows of one table for the whole run, after one row of heads:
// image, sectors, files, finding. The run ends with status 4 when any image has a
// finding. An image of the wrong kind is reported as extraction reports it.
#include <string_view>

#include "batch/batch.h"

namespace ti {

inline constexpr std::string_view kCheckOption = "--check";

// The per-image procedure under --check.
Outcome check_disk(Session& session, const ImageName& image);

// The row of heads of the tab-separated form.
Bytes check_heads();

}  // namespace ti
