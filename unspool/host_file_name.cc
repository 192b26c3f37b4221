// SPDX-License-Identifier: MIT
#include "unspool/host_file_name.h"

#include <string>

namespace ti {
namespace {

// Characters a DOS-style host refuses in a file name (or reads as a path, a drive, an
// extension or a wildcard), in the order they are replaced.
constexpr BytesView kReservedCharacters = "*=\\/[]:;,<>?+ .";

// The byte that stands for a reserved character: its value with the top bit set.
constexpr unsigned char kReplacementBit = 0x80;

// Names the host keeps for its devices: a file may not be called that.
constexpr BytesView kDeviceNames[] = {
    "CLOCK$", "CON", "AUX", "NUL", "PRN", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3", "COM4",
};
constexpr BytesView kDeviceSuffix = "_";

// A longer name is split into an 8-byte name and an extension.
constexpr std::size_t kSplitLength = 8;
constexpr char kExtensionDot = '.';

char replacement(char reserved) {
  return static_cast<char>(static_cast<unsigned char>(reserved) | kReplacementBit);
}

}  // namespace

Bytes host_file_name(BytesView ti_name) {
  Bytes name(ti_name);

  // Every replacement is 0xA0 or more and every reserved character below 0x80, so one
  // pass per character replaces all of its occurrences and none is met twice.
  for (char reserved : kReservedCharacters)
    for (std::size_t at = name.find(reserved); at != Bytes::npos; at = name.find(reserved, at + 1))
      name[at] = replacement(reserved);

  // Exact comparison: "con" and "CON1" are no device names. The lengthened name can
  // match no later entry, so at most one suffix is appended.
  for (BytesView device : kDeviceNames)
    if (name == device) name += kDeviceSuffix;

  if (name.size() > kSplitLength) name.insert(kSplitLength, 1, kExtensionDot);
  return name;
}

Bytes distinct_host_name(BytesView host_name, unsigned n) {
  std::size_t dot = host_name.find(kExtensionDot);
  BytesView base = host_name.substr(0, dot);
  BytesView extension = dot == BytesView::npos ? BytesView() : host_name.substr(dot);
  Bytes suffix(1, '~');
  suffix += std::to_string(n);
  std::size_t keep = suffix.size() < kSplitLength ? kSplitLength - suffix.size() : 0;
  Bytes name(base.substr(0, keep));
  name += suffix;
  name += extension;
  return name;
}

}  // namespace ti
