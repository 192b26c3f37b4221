// SPDX-License-Identifier: MIT
#include "retrack/open_own_image.h"

#include "files/files.h"

namespace ti {

// Opens the image and checks its output name inside one numbered step, whose result tells the
// caller whether to go on. A refused image has its channel closed before the message goes out.
bool open_own_image(Session& session, Steps& steps, std::uint16_t open_step,
                    const ImageName& image, const Bytes& output_name) {
  Files& files = session.files;
  bool ours = steps.run(open_step, Line::before_output, [&] {
    files.open(kImageChannel, image.path, OpenMode::image);
    if (!files.written_this_run(output_name)) return true;
    files.close(kImageChannel);
    return false;
  });
  if (!ours) {
    session.diagnose(image.base + image.extension + ": not converted: " + output_name +
                     " was written from another image in this run");
    session.record.note_damage();
  }
  return ours;
}

}  // namespace ti
