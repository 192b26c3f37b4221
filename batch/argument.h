// SPDX-License-Identifier: MIT
#pragma once
// The command-line arguments: each a file name or wildcard pattern, with or without a
// directory part and an extension.
#include <string>
#include <vector>

#include "base/bytes.h"

namespace ti {

// The argument text of one argument: leading blanks skipped, cut before the first CR or
// NUL, letters a-z in capitals; blanks inside and at the end stay. Empty means that the
// argument is passed over.
Bytes argument_text(BytesView arg);

// The argument texts of the patterns, in order, without the empty ones: each is listed
// and processed by itself, as a shell that split or expanded a command line meant.
std::vector<Bytes> argument_texts(const std::vector<std::string>& patterns);

struct SplitArgument {
  Bytes directory;     // up to and including the last "\", "/" or drive ":"; may be empty
  Bytes pattern_base;  // everything before the extension, directory part included
  Bytes extension;     // from the last "." of the final component on, or the default
};

// The extension is taken at the last "." of the final path component, so that
// "../IMAGES/*.DSK" keeps ".DSK" and "MY.DISK.V9" gives ".V9"; without a "." there the
// tool's default extension is used.
SplitArgument split_argument(BytesView text, BytesView default_extension);

// The listed name cut before its last ".": "MY.DISK.V9" gives "MY.DISK".
Bytes base_name(BytesView listed_name);

}  // namespace ti
