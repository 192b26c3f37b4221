// SPDX-License-Identifier: MIT
#pragma once
// Memory for a whole disk image, taken once and kept for the run. Every TI disk there is
// fits in kWholeImageBytes (double-sided, double density and 80 tracks is 720 KiB; its
// PC99 track image 550 KB): such an image is read with one call, or a sector image put
// together and written with one, since a call costs the host more than the bytes it
// carries. Every image of a batch uses the same pages, which the system then need not
// hand out again; so the memory stays bounded whatever the batch.
#include <cstdint>

namespace ti {

inline constexpr std::uint64_t kWholeImageBytes = 1024 * 1024;

// One memory for the image read, one for the image written.
enum class WholeImage { read, written };

// kWholeImageBytes of memory for the run.
char* whole_image_memory(WholeImage which);

}  // namespace ti
