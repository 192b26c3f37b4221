// SPDX-License-Identifier: MIT
#pragma once
// The extensions of the image files the tools read, one row each, in the order they are
// tried: an argument without an extension that matches nothing under the tool's default
// extension is tried with each other extension of a kind the tool reads, in this order,
// before the tool says that nothing matched. A reader of a new kind of image adds its row
// here.
#include "base/bytes.h"

namespace ti {

// The two kinds of image the tools read: V9T9 sector images, and track images (PC99,
// HFE, flux captures) that the track reader reads.
enum class ImageKind { sector_image, track_image };

struct ImageExtension {
  BytesView extension;  // in capitals, with its dot
  ImageKind kind;       // the kind an image of this extension is read as
};

inline constexpr ImageExtension kImageExtensions[] = {
    {".V9", ImageKind::sector_image},
    // PC99 track images; most V9T9 sector images on the net carry it too, and unspool
    // tells the two apart by their contents.
    {".DSK", ImageKind::track_image},
    // HFE images of floppy emulators, told by their signature.
    {".HFE", ImageKind::track_image},
    // Flux captures: SuperCard Pro's format (Greaseweazle and others write it too), and
    // MAME's.
    {".SCP", ImageKind::track_image},
    {".MFI", ImageKind::track_image},
};

}  // namespace ti
