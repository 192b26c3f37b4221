// SPDX-License-Identifier: MIT
#pragma once
// The lines on the error stream that say what happened, each "<program>: <what>: <cause>"
// (Session::diagnose puts the program's name in front). Standard output keeps the
// system's own console; these lines add what it does not say: which file, the host's
// cause in its own words, and what to do.
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/run_time_error.h"
#include "batch/argument.h"
#include "batch/batch.h"
#include "files/files.h"
#include "host/host.h"

namespace ti {

// The line after a failure report: the object, the cause (the host's words for its
// errno, else the tool's own), and the hint. Empty when the failure names nothing.
Bytes failure_explanation(const RunTimeError& error, Host& host);

// What kind an image is, by a cheap look at the image open on channel: a V9T9 sector
// image has "DSK" at bytes 13-15 of sector 0; a PC99 track image has an ID mark and a
// data mark near its start, and "DSK" at bytes 13-15 of that first data field (the
// volume information block). Returns false when it is neither, or cannot be read.
bool recognise_image(Files& files, int channel, ImageKind& kind);
// The same of an image in memory (its first bytes are enough).
bool recognise_image_start(BytesView image, ImageKind& kind);

// The line that follows " is not a V9T9 disk." or " is not a PC99 disk." when the image
// is of the other kind.
Bytes wrong_kind_hint(BytesView image_name, ImageKind found);
// The same as the cause of a failure (an image of the other kind that ran out of data
// before the tool could tell).
ErrorContext wrong_kind_context(ImageKind found);

// The line for an argument whose listing named no image: the pattern and the directory
// looked in, and, when images of the same base name exist with another extension, the
// first of them with how to give it. others: those names, as the host keeps them.
Bytes nothing_matched_line(BytesView program, const SplitArgument& argument,
                           const std::vector<std::string>& others);

// The names in the argument's directory whose base name matches the pattern base and
// whose extension is another (at most a few; the directory is read once).
std::vector<std::string> same_base_other_extension(Host& host, const SplitArgument& argument);

}  // namespace ti
