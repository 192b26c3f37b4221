// SPDX-License-Identifier: MIT
#pragma once
// Opening an image whose output this run has not written already: two images of one
// run with one output (GAMES.DSK and GAMES.HFE, both to GAMES.V9) leave the first one's
// output standing, and the second is named and passed over.
#include <cstdint>

#include "base/bytes.h"
#include "base/steps.h"
#include "batch/batch.h"

namespace ti {

// Opens image on the image channel as the step open_step and returns true; where
// output_name was written from another image in this run, closes it again, says so on
// the error stream, notes damage and returns false.
bool open_own_image(Session& session, Steps& steps, std::uint16_t open_step,
                    const ImageName& image, const Bytes& output_name);

}  // namespace ti
