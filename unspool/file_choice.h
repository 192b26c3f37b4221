// SPDX-License-Identifier: MIT
#pragma once
// The files of each image that the run takes: those that -n / --name names (TI names,
// with * and ? as in the patterns, any case; the option may be given again for more),
// or every file when none is named. A name that takes no file of an image is said on
// the error stream once the image is done, and the run ends with the status of damage:
// what was asked for is not there.
#include <string>
#include <vector>

#include "base/bytes.h"
#include "batch/batch.h"

namespace ti {

inline constexpr std::string_view kNameOption = "--name";

class FileChoice {
 public:
  explicit FileChoice(const CommandLine& command_line);

  // Whether the file of this TI name is taken; marks each name it matches as used.
  bool takes(BytesView ti_name);
  // At the end of an image: a line for each name that matched none of its files.
  void say_unmatched(Session& session, BytesView image);

 private:
  std::vector<std::string> names_;
  std::vector<bool> matched_;
};

}  // namespace ti
