// SPDX-License-Identifier: MIT
#pragma once
// UNSPOOL's per-image procedure: one V9T9 sector image unpacked into a directory.
//
// The image (opened read-only at image.path) must carry the volume mark "DSK". Its
// files are written, in the order of the file descriptor index, into the directory
// image.base of the current directory, each under its host file name: the 128-byte file
// header, then the sectors of every run of its data chain. One progress line per file.
#include "batch/batch.h"

namespace ti {

// Returns Outcome::next after the last file, Outcome::stop (after its message) for an
// image of the wrong kind. Failures are raised as run-time errors stamped with the step.
Outcome extract_image(Session& session, const ImageName& image);

}  // namespace ti
