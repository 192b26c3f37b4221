// SPDX-License-Identifier: MIT
#include "files/whole_image.h"

#include <memory>

namespace ti {

char* whole_image_memory(WholeImage which) {
  // Each taken when first asked for: a run of larger images never takes it.
  if (which == WholeImage::read) {
    static const std::unique_ptr<char[]> read(new char[kWholeImageBytes]);
    return read.get();
  }
  static const std::unique_ptr<char[]> written(new char[kWholeImageBytes]);
  return written.get();
}

}  // namespace ti
